#include "host/note_pacing.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

struct Call {
  std::uint64_t done;
  std::int64_t ms;
  bool due;
};

// Notes go out by bytes and by time: a slow save (little written, time gone
// by) is noted as surely as a fast one (many bytes at once), and nothing is
// noted twice or while the count stands still.
TEST(NotePacing, ANoteIsDueByBytesOrByTimeOnceTheCountHasMoved) {
  const std::uint64_t total = 40 * kMiB;  // a step of one MiB
  struct Case {
    const char* what;
    std::vector<Call> calls;
  };
  const Case cases[] = {
      {"the first count always, even at 0", {{0, 0, true}, {0, 500, false}}},
      {"a MiB at once, however soon", {{0, 0, true}, {kMiB - 1, 1, false}, {kMiB, 2, true}, {kMiB + 5, 3, false}}},
      {"a few bytes once the last note is old",
       {{0, 0, true}, {4096, kNoteEveryMs - 1, false}, {8192, kNoteEveryMs, true}, {8193, kNoteEveryMs + 1, false}}},
      {"time alone notes nothing while the count stands",
       {{100, 0, true}, {100, 10 * kNoteEveryMs, false}, {101, 10 * kNoteEveryMs, true}}},
      {"the whole at once, and only once", {{0, 0, true}, {total, 1, true}, {total, 2 * kNoteEveryMs, false}}},
      {"a count that goes back is not noted", {{5 * kMiB, 0, true}, {kMiB, 3 * kNoteEveryMs, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotePacing pacing;
    for (std::size_t k = 0; k < c.calls.size(); ++k)
      EXPECT_EQ(note_due(pacing, c.calls[k].done, total, c.calls[k].ms), c.calls[k].due) << "call " << k;
  }
}

// A large file's byte step grows with it, so a fast save of gigabytes sends a
// bounded number of byte-driven notes.
TEST(NotePacing, TheByteStepIsAMiBOrA128thOfALargeFile) {
  EXPECT_EQ(note_step_bytes(0), kMiB);
  EXPECT_EQ(note_step_bytes(40 * kMiB), kMiB);
  EXPECT_EQ(note_step_bytes(2048 * kMiB), 16 * kMiB);
  NotePacing pacing;
  const std::uint64_t total = 2048 * kMiB;
  int notes = 0;
  // Written a MiB a call, all within one millisecond: only bytes make notes.
  for (std::uint64_t done = 0; done <= total; done += kMiB) notes += note_due(pacing, done, total, 0) ? 1 : 0;
  EXPECT_EQ(notes, 129);
}

// An iteration's notes: a count that has not moved is not noted again, and
// the last word (the whole, once the work has ended) goes only when the
// thread that notes as the work runs had not already sent it.
TEST(NotePacing, AnIterationsCountIsNotedOnceEachTimeItMovesAndTheWholeOnce) {
  struct Seen {
    std::uint64_t done, total;
    bool due;
  };
  struct Case {
    const char* what;
    std::vector<Seen> seen;  // the last is the word sent when the work ends
  };
  const Case cases[] = {
      {"nothing before the count has a total", {{0, 0, false}, {0, 0, false}}},
      {"the whole after a part", {{0, 504, true}, {201, 504, true}, {504, 504, true}}},
      {"a count that stands is noted once", {{201, 504, true}, {201, 504, false}, {504, 504, true}}},
      {"the whole already sent is not sent again", {{201, 504, true}, {504, 504, true}, {504, 504, false}}},
      {"a quick request's only word is the whole", {{480, 480, true}}},
      {"a new iteration's count of the same total", {{480, 480, true}, {12, 480, true}, {480, 480, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkTrail trail;
    for (std::size_t k = 0; k < c.seen.size(); ++k)
      EXPECT_EQ(work_note_due(trail, c.seen[k].done, c.seen[k].total), c.seen[k].due) << "count " << k;
  }
}

}  // namespace
}  // namespace engine
