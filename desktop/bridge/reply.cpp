/*
 * Packs a code and its payload into one body, and wraps a body with a status and the fixed
 * endpoint headers.
 */
#include "bridge/reply.h"

#include <bit>
#include <cstring>
#include <iterator>

namespace desktop {

namespace {

static_assert(std::endian::native == std::endian::little, "frames are copied as they lie in memory");

constexpr Header kEndpointHeaders[] = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Headers", "*"},
    {"Cross-Origin-Resource-Policy", "cross-origin"},
    {"Content-Type", "application/octet-stream"},
};

}  // namespace

std::span<const Header> endpoint_headers() { return kEndpointHeaders; }

// A 3-byte payload gives 15 bytes, with the length 3 at offset 8. That field has 32 bits, so a
// payload must stay below 4 GiB.
std::vector<std::uint8_t> answer_frame(std::int64_t code, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> body(12 + bytes.size());
  const auto length = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(body.data(), &code, 8);
  std::memcpy(body.data() + 8, &length, 4);
  // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!bytes.empty()) std::memcpy(body.data() + 12, bytes.data(), bytes.size());
  return body;
}

// No terminator is sent; the length field ends the sentence.
std::vector<std::uint8_t> answer_frame(std::int64_t code, std::string_view sentence) {
  return answer_frame(code, std::span(reinterpret_cast<const std::uint8_t*>(sentence.data()),
                                      sentence.size()));
}

Reply endpoint_reply(int status, std::vector<std::uint8_t> body) {
  return Reply{status, {std::begin(kEndpointHeaders), std::end(kEndpointHeaders)}, std::move(body)};
}

}  // namespace desktop
