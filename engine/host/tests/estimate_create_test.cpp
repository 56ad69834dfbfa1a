// Every endpoint's estimate refuses what its create refuses short of memory,
// with the same sentence and before any figure: the page sizes a spot with the
// estimate, and a spot shown with figures must be one the create builds when
// the memory is there. Through the real engine, one engine a request.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "preflop/tables.h"

namespace engine::testing {
namespace {

// A scratch folder of the test, removed with its contents at the end.
struct Scratch {
  std::string path;
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/qv-estimate-XXXXXX";
    // mkdtemp replaces the X's inside t itself, so t then holds the name of the folder it made.
    path = ::mkdtemp(t.data()) ? t : "";
  }
  // The single quotes keep a path with spaces in one argument of the shell command.
  ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
  // The stream is a temporary that closes at the end of its statement, so the bytes are written
  // out before the path is returned. The engine, a separate process, opens the file by that path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
};

// A flop table of one flop class (the writer's layout: magic, count, the
// flop's cards, its 211,876 entries of 4 bytes).
std::string one_flop_table() {
  // The lengths are given because these strings hold zero bytes: read as a C string, the count
  // would end after its first byte and the flop's cards would come out empty.
  std::string bytes(plo::preflop::kFlopMagic, 8);
  bytes += std::string("\x01\x00\x00\x00", 4);
  bytes += std::string("\x00\x01\x02", 3);
  bytes += std::string(plo::preflop::kFlopEntryBytes, '\0');
  return bytes;
}

// Sends one request, with arg 0, to an engine started for it alone, so no case can depend on what
// another left behind. When there is not exactly one answer it records a failure and returns code
// 0, which also fails the caller's check for -1.
Frame answer_of(std::uint32_t op, const std::string& payload) {
  std::vector<std::uint8_t> in;
  add_request(in, op, 0, text(payload));
  const EngineRun r = run_engine(in);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Frame> out = frames(r.out);
  if (out.size() != 1) {
    ADD_FAILURE() << "op " << op << ": " << out.size() << " answers";
    return Frame{0, {}};
  }
  return out[0];
}

// Each case runs its payload through both operations. The create is held to the written sentence
// and the estimate to the create's actual text, so a mismatch shows which of the two moved.
TEST(EstimateAndCreate, EstimateRefusesWhatCreateRefuses) {
  const Scratch dir;
  // This file starts with the right magic and so gets as far as the count of classes; the text
  // file below is turned away as no table at all.
  const std::string partial = dir.write("one-flop.bin", one_flop_table());
  const std::string not_table = dir.write("notes.txt", "flop notes, not a table\n");
  // The cases built with this differ only in the table's path, so the refusal comes from the table
  // and not from the rest of the spot.
  const auto equity = [](const std::string& table) {
    return R"({"stack":1000,"postflop":{"grain":"equity","flopTable":")" + table + R"("}})";
  };
  struct Case {
    const char* what;
    // The operation numbers of the endpoint's pair, such as 25 and 1 for heads-up postflop.
    std::uint32_t estimate, create;
    std::string payload;
    std::string sentence;
  };
  // Some payloads fix which refusal comes first: compact precision with a big blind of 0 must
  // still give the sentence about 8-bit tables. In the range cases the cards do the work: AhAsKdKc
  // holds the board's Ah while the other range fits, and AsQdJcTc and AsQsJsTs share the As. The
  // long iteration comes to 100,000 × (10,000 + 1 × 67) = 1,006,700,000 steps, above the
  // 600,000,000 allowed.
  const Case cases[] = {
      // Heads-up postflop.
      {"heads-up: unreadable", 25, 1, "{", "EOF while parsing an object at line 1 column 1"},
      {"heads-up: two-card board", 25, 1, R"({"board":"AhKh","pot":10,"stack":10,"ranges":["",""]})",
       "The board needs three, four or five cards."},
      {"heads-up: a range off the board", 25, 1,
       R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["AhAsKdKc","AsAdKdKc"]})",
       "The first-to-act range has no hands that fit this board."},
      {"heads-up: ranges never dealt together", 25, 1,
       R"({"board":"AhKh7c","pot":10,"stack":10,"ranges":["AsQdJcTc","AsQsJsTs"]})",
       "The two ranges cannot be dealt together: every pair of hands shares a card."},
      // Preflop.
      {"preflop: unreadable", 40, 41, "",
       "The preflop spot could not be read: EOF while parsing a value at line 1 column 0"},
      {"preflop: seven players", 40, 41, R"({"players":7,"stack":1000})", "A table has 2 to 6 players."},
      {"preflop: 8-bit tables heads-up", 40, 41, R"({"stack":10000,"precision":"compact","boards":2,"deals":1000})",
       "8-bit tables are for three players or more."},
      {"preflop: 8-bit tables and a bad tree", 40, 41, R"({"stack":1000,"precision":"compact","bigBlind":0})",
       "8-bit tables are for three players or more."},
      {"preflop: no flop table there", 40, 41, equity(dir.path + "/absent.bin"),
       "The flop table " + dir.path + "/absent.bin could not be read: No such file or directory"},
      {"preflop: a flop table that is a folder", 40, 41, equity(dir.path),
       "The flop table " + dir.path + " could not be read: it is not a file."},
      {"preflop: not a flop table", 40, 41, equity(not_table),
       "The flop table " + not_table + " could not be read: not a Quorvanta flop table"},
      {"preflop: a flop table short of classes", 40, 41, equity(partial),
       "The flop table " + partial + " could not be read: it holds 1 of the 1,755 flop classes."},
      {"preflop: an iteration too long", 40, 41, R"({"stack":1000,"boards":100000,"deals":1})",
       "One iteration of this solve would take as long as 1,006,700,000 steps of a heads-up walk: 100,000 boards × "
       "(10,000 for a board's buckets in the \"fine\" grain + 1 deals × 67 for the 2 players' walks of a deal "
       "through this betting tree); at most 600,000,000 are allowed, because an iteration cannot be stopped once "
       "it has started. Lower \"boards\" or \"deals\", or use fewer bet and raise sizes or a lower raise cap."},
      // Three-way flop.
      {"three-way: four players", 70, 71,
       R"({"players":4,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c","2c2d"]})",
       "A spot here has two or three players."},
      {"three-way: a turn for a flop", 70, 71,
       R"({"players":3,"board":"Jh Td 4c 2s","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]})",
       "Give the three cards of the flop."},
      {"three-way: no pot", 70, 71,
       R"({"players":3,"board":"Jh Td 4c","pot":0,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]})",
       "The pot and the stacks behind must both be above zero."},
  };
  for (const Case& c : cases) {
    const Frame estimate = answer_of(c.estimate, c.payload);
    const Frame create = answer_of(c.create, c.payload);
    EXPECT_EQ(create.code, -1) << c.what;
    EXPECT_EQ(create.text(), c.sentence) << c.what;
    // Prints the estimate's own text, so an estimate that gave figures instead of refusing shows
    // them in the failure.
    EXPECT_EQ(estimate.code, -1) << c.what << ": the estimate answered " << estimate.text();
    EXPECT_EQ(estimate.text(), create.text()) << c.what;
  }
}

}  // namespace
}  // namespace engine::testing
