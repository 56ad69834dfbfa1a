#pragma once
// One answer frame's contents: a code (0 or more success, -1 failure) and
// its bytes (on failure an English sentence).

#include <cstdint>
#include <optional>
#include <span>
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

// After announce_answer has returned true, the handler may send the first of
// the promised bytes itself as it makes them (a snapshot a window at a time),
// so the desktop program takes them while the rest are made; its answer then
// holds only the bytes not yet sent. False, sending nothing, before an
// announcement or beyond the bytes promised; false as well once the pipe has
// failed (the engine then ends after the handler returns).
bool send_answer_bytes(std::span<const std::uint8_t> bytes);

// A handler that writes or reads a file itself (the three-way save to a path
// and the open from one) sends progress notes ahead of its answer when the
// request's argument is not 0: frames of code kProgressNote whose 16 bytes
// are u64 bytes written or read and u64 the file's size. The desktop program reads them off before the answer and
// shows them under the page's transfer of that id; a request with argument
// 0 gets none, so other clients see only the answer. Sends nothing outside
// the request loop or once the answer's header is out; a few per MiB at most.
inline constexpr std::int64_t kProgressNote = -2;
void note_progress(std::uint64_t done, std::uint64_t total);

// An iteration request asked with a progress id sends notes of how far its
// running iteration is, in the same frames: u64 units of work done and u64
// the iteration's units. Sent from a thread of the handler's own while the
// request loop waits for the handler; nothing outside the request loop or
// once the answer's header is out.
void note_work(std::uint64_t done, std::uint64_t total);

inline constexpr std::string_view kTooShort = "The request is too short.";
inline constexpr std::string_view kOutOfMemory = "The engine ran out of memory for this request.";

}  // namespace engine
