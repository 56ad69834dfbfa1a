#pragma once
// When a progress note goes out. The page asks how far a save has come a few
// times a second, so a note must come at least that often however slowly the
// disk takes the bytes, yet a fast save must not send a frame per small write.

#include <algorithm>
#include <cstdint>

namespace engine {

// Time between notes while bytes move (the page asks every 120 ms).
inline constexpr std::int64_t kNoteEveryMs = 100;
// Bytes that earn a note at once: a MiB, or a 128th of a large file.
inline constexpr std::uint64_t kNoteLeastBytes = std::uint64_t{1} << 20;
inline std::uint64_t note_step_bytes(std::uint64_t total) { return std::max(kNoteLeastBytes, total / 128); }

struct NotePacing {
  bool noted = false;
  std::uint64_t last_done = 0;
  std::int64_t last_ms = 0;
};

// Whether `done` of `total` at `now_ms` (a monotonic clock) is noted: the
// first count and the whole always, otherwise once the count has moved by a
// step, or has moved at all and the last note is kNoteEveryMs old. Records it
// when it is.
inline bool note_due(NotePacing& pacing, std::uint64_t done, std::uint64_t total, std::int64_t now_ms) {
  bool due;
  if (!pacing.noted) {
    due = true;
  } else if (done <= pacing.last_done) {
    due = false;
  } else {
    due = done == total || done - pacing.last_done >= note_step_bytes(total) ||
          now_ms - pacing.last_ms >= kNoteEveryMs;
  }
  if (due) {
    pacing.noted = true;
    pacing.last_done = done;
    pacing.last_ms = now_ms;
  }
  return due;
}

}  // namespace engine

namespace engine {

// The notes of a running iteration or measure: one each time the count has
// moved since the last note, and the whole as the last word only when it was
// not already the last note sent.
struct WorkTrail {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// Whether `done` of `total` is noted; records it when it is.
inline bool work_note_due(WorkTrail& trail, std::uint64_t done, std::uint64_t total) {
  if (total == 0 || (done == trail.done && total == trail.total)) return false;
  trail.done = done;
  trail.total = total;
  return true;
}

}  // namespace engine
