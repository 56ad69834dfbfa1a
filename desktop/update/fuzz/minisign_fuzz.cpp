// minisign key and signature texts: any bytes give a key, a signature or a
// sentence; a parsed signature is checked against a fixed key and content.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace desktop::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = parse_public_key(text);
  auto sig = parse_signature(text);
  if (sig) {
    PublicKey fixed{};
    if (key) fixed = *key;
    fixed.key_id = sig->key_id;
    (void)verify(fixed, *sig, {data, size}, sig->trusted_comment);
  }
  return 0;
}
