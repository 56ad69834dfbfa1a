#pragma once
// One answer frame's contents: a code (0 or more success, -1 failure) and
// its bytes (on failure an English sentence).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

struct Answer {
  std::int64_t code = 0;
  std::vector<std::uint8_t> bytes;

  static Answer success(std::int64_t code = 0, std::vector<std::uint8_t> bytes = {}) {
    return Answer{code, std::move(bytes)};
  }
  static Answer text(std::string_view json_or_text) {
    return Answer{0, std::vector<std::uint8_t>(json_or_text.begin(), json_or_text.end())};
  }
  static Answer refusal(std::string_view sentence) {
    return Answer{-1, std::vector<std::uint8_t>(sentence.begin(), sentence.end())};
  }
};

// A service's reply to an operation: an answer, or nothing when it declines
// the operation so that the next handler is offered it.
using Handled = std::optional<Answer>;

// A handler whose answer takes seconds to make (a solve's snapshot) sends
// the answer's header first, so the desktop program knows the size while the
// bytes are being made. Sends nothing and returns false outside the request
// loop or for a size beyond the frame's 32 bits; the answer then goes out
// whole as usual. Once it has returned true the handler must answer code 0
// with exactly that many bytes: anything else ends the engine, since the
// frame already promised them.
bool announce_answer(std::uint64_t bytes);

inline constexpr std::string_view kTooShort = "The request is too short.";
inline constexpr std::string_view kOutOfMemory = "The engine ran out of memory for this request.";

}  // namespace engine
