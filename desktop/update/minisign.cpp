/*
 * Reads minisign keys and signatures from base64 text and checks content against them with
 * libsodium. The texts are encoded twice: the outer base64 gives the file, whose lines hold base64
 * again, so the parsers run decode64(), then lines_of(), then decode64() on single lines. verify()
 * and verify_file() both go through check_header() first, which settles key id and trusted comment
 * and makes libsodium ready, and only then check the signature of the content itself, in memory or
 * from a file.
 */
#include "update/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace desktop::update {

namespace {

// Key and signature texts are a few hundred bytes; anything far larger is
// not one.
constexpr std::size_t kMaxText = 4096;

// sodium_init() returns 1 when the library was set up before, so only a negative result is a
// failure. The static makes it run once, also with several threads.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool decode64(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.size() > kMaxText) return false;
  // Room for the decoded bytes, with a partial group of four rounded up: 10 characters give 2 * 3
  // + 3 = 9 bytes, more than the 7 they can hold. The true length is set after decoding.
  out.resize(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given `end`, the decoder stops at the first character it does not know and still reports
  // success. Comparing `end` with the end of the text is what refuses trailing rubbish.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return false;
  out.resize(length);
  return true;
}

// The file's lines, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so its buffer must outlive them; the parsers keep `file` alive
  // for this. A last line end adds no empty line, but blank lines between others are kept and
  // count as lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The closing space belongs to the prefix: what follows it is the comment exactly as it was
// signed.
constexpr std::string_view kTrusted = "trusted comment: ";

// The cheap comparisons come first, so another key or another version gets its own sentence
// instead of a plain mismatch.
Status check_header(const PublicKey& key, const Signature& sig, std::string_view trusted_comment) {
  if (!sodium_ready()) return Error{"The signature check could not be set up."};
  if (sig.key_id != key.key_id) return Error{"The update package is signed with another key."};
  if (sig.trusted_comment != trusted_comment)
    return Error{"The update package's signature names another version or platform (trusted "
                 "comment \"" + sig.trusted_comment + "\")."};
  // The global signature covers the 64 signature bytes followed directly by the comment, which
  // ties this comment to this signature. A comment taken from another signature fails here.
  std::vector<std::uint8_t> signed_part(sig.signature.begin(), sig.signature.end());
  signed_part.insert(signed_part.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_part.data(),
                                  signed_part.size(), key.key.data()) != 0)
    return Error{"The update package's trusted comment is not signed by the update key."};
  return Done{};
}

// Shared by verify() and verify_file(), so both give the same sentence.
const char kBadSignature[] = "The update package does not match its signature.";

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64) {
  const Error bad{"The update key is not a minisign public key."};
  std::vector<std::uint8_t> file;
  if (!decode64(base64, file)) return bad;
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  if (lines.size() < 2 || !starts_with(lines[0], "untrusted comment:")) return bad;
  std::vector<std::uint8_t> raw;
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the
  // offsets 2 and 10 below.
  if (!decode64(lines[1], raw) || raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd') return bad;
  PublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

Result<Signature> parse_signature(std::string_view base64) {
  const Error bad{"The update package's signature is not a minisign signature."};
  std::vector<std::uint8_t> file;
  if (!decode64(base64, file)) return bad;
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  if (lines.size() < 4 || !starts_with(lines[0], "untrusted comment:") ||
      !starts_with(lines[2], kTrusted))
    return bad;
  std::vector<std::uint8_t> raw, global;
  // 2 bytes for the algorithm, 8 for the key id and 64 for the signature make 74. The second
  // letter's case decides how verify() treats the content.
  if (!decode64(lines[1], raw) || raw.size() != 74 || raw[0] != 'E' ||
      (raw[1] != 'D' && raw[1] != 'd'))
    return bad;
  if (!decode64(lines[3], global) || global.size() != 64) return bad;
  Signature sig;
  sig.prehashed = raw[1] == 'D';
  std::memcpy(sig.key_id.data(), raw.data() + 2, 8);
  std::memcpy(sig.signature.data(), raw.data() + 10, 64);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(sig.global_signature.data(), global.data(), 64);
  return sig;
}

Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> content,
              std::string_view trusted_comment) {
  if (Status header = check_header(key, sig, trusted_comment); !header) return header;
  int outcome;
  if (sig.prehashed) {
    std::uint8_t hash[crypto_generichash_BYTES_MAX];
    // An unkeyed hash of the full 64 bytes; the signature is over these bytes, not over the
    // content.
    crypto_generichash(hash, sizeof hash, content.data(), content.size(), nullptr, 0);
    outcome = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    outcome = crypto_sign_verify_detached(sig.signature.data(), content.data(), content.size(),
                                          key.key.data());
  }
  if (outcome != 0) return Error{kBadSignature};
  return Done{};
}

Status verify_file(const PublicKey& key, const Signature& sig, const std::string& path,
                   std::string_view trusted_comment) {
  if (Status header = check_header(key, sig, trusted_comment); !header) return header;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{"The downloaded update package cannot be read."};
  // Starts as a failure, so a file that cannot be read to its end, inspected or mapped is refused
  // like one that does not match.
  int outcome = -1;
  if (sig.prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<std::uint8_t> buffer(1 << 20);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) != 0) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
    }
    std::uint8_t hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    // `n` is 0 only at the end of the file. After a read error the hash covers just a part, so it
    // is not checked at all.
    if (n == 0)
      outcome = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    // The legacy form signs the whole file in one piece.
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      const auto size = static_cast<std::size_t>(st.st_size);
      // mmap() refuses a length of 0, so an empty file is checked as a null pointer with size 0
      // and needs no unmapping.
      void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
      if (map != MAP_FAILED) {
        outcome = crypto_sign_verify_detached(sig.signature.data(),
                                              static_cast<const unsigned char*>(map), size,
                                              key.key.data());
        if (map) ::munmap(map, size);
      }
    }
  }
  ::close(fd);
  if (outcome != 0) return Error{kBadSignature};
  return Done{};
}

}  // namespace desktop::update
