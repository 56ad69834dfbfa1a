#pragma once
// What the desktop program answers on its schemes: an HTTP status, headers
// and a body, and the answer frame that the page reads from a body.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace desktop {

struct Header {
  std::string_view name;
  std::string_view value;
};

struct Reply {
  int status = 200;
  std::vector<Header> headers;  // names and values in static storage
  std::vector<std::uint8_t> body;
};

// The four headers of every answer on the engine endpoints.
std::span<const Header> endpoint_headers();

// Body of an answer: i64 code, u32 length, the bytes (little-endian).
std::vector<std::uint8_t> answer_frame(std::int64_t code, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> answer_frame(std::int64_t code, std::string_view sentence);

// Sentences the host's own requests share.
inline constexpr char kTooShort[] = "the request is too short";
inline constexpr char kNotUtf8[] = "Quorvanta cannot use a file whose name is not valid UTF-8.";

// A reply with the endpoint headers.
Reply endpoint_reply(int status, std::vector<std::uint8_t> body = {});

}  // namespace desktop
