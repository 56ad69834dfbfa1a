#pragma once
// minisign public keys and signatures, each given as the base64 text of its
// file, and the check of a package against them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace desktop::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

struct Signature {
  bool prehashed = true;  // "ED": signs the BLAKE2b-512 of the file; legacy "Ed": the file
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 64> signature;
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature;  // over signature ‖ trusted comment
};

// `base64` is the base64 text of a key file (an untrusted comment line, then
// the base64 of "Ed", the key id and the key).
Result<PublicKey> parse_public_key(std::string_view base64);

// `base64` is the base64 text of a .minisig file.
Result<Signature> parse_signature(std::string_view base64);

// Checks the key id, the trusted comment (it must equal `trusted_comment`),
// the global signature and the signature of `content`.
Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> content,
              std::string_view trusted_comment);

// The same for the file at `path`, read in pieces when prehashed.
Status verify_file(const PublicKey& key, const Signature& sig, const std::string& path,
                   std::string_view trusted_comment);

}  // namespace desktop::update
