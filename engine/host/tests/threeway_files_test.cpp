// Three-way solves in files, through the real engine: saved behind leading
// bytes and opened again, handed out and taken back in pieces, copied into
// the baseline, kept in the folder of saved solves; damaged, cut and foreign
// files refused while the engine keeps answering.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "engine_process.h"
#include "platform/part_files.h"

namespace engine::testing {
namespace {

// Each seat holds a single four-card hand and no card is dealt twice, so building and saving this
// spot is quick. Tests that need a longer save bring their own spot.
const std::string kSpot =
    R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]})";
// Follows kNotOpened in the expected answers. The tests meet it when the bytes at the offset do
// not begin a block, and also for a pipe and for the engine's own standard input.
const std::string kNotThreeWay = "This is not a three-way solve saved by this version of Quorvanta.";
const std::string kNotOpened = "The saved solve could not be opened: ";

// A scratch folder of the test, removed with its contents at the end.
struct Scratch {
  // Empty when the folder could not be made.
  std::string path;
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp writes the real name over the six X's, so it needs a string of our own to change.
    // TMPDIR is read here, once: a test that points TMPDIR into its scratch folder must declare
    // the Scratch first and the Env after it.
    std::string t = std::string(base && *base ? base : "/tmp") + "/qv-files-XXXXXX";
    path = ::mkdtemp(t.data()) ? t : "";
  }
  // Runs after the destructors of objects declared later in the test, so a LiveEngine or Env below
  // it is gone before the folder is removed.
  ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Environment of the engine child for one test.
struct Env {
  std::string name;
  // The variable is set in the test process itself and the engine inherits it when started, so an
  // Env must exist before run_engine or LiveEngine is called.
  Env(const char* n, const std::string& value) : name(n) { ::setenv(n, value.c_str(), 1); }
  ~Env() { ::unsetenv(name.c_str()); }
};

// A missing or unreadable file gives an empty vector, not an error. Comparing two files that are
// both missing would therefore succeed, so tests check a size or an answer first.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream buffer iterator takes the bytes as they are; a formatted read would skip
  // whitespace.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Truncation matters where a test writes over an existing file: a shorter content must not keep
  // the old tail.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Copied with memcpy because counts in a block stand at any offset, aligned or not. The caller
// makes sure that four bytes are there.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Overwrites four bytes in place and leaves the size alone, so everything behind them keeps its
// offset.
void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Payload of request 96: the count of leading bytes, those bytes, then the path up to the end of
// the payload with no length or terminator. Three leading bytes and the path "/a" make 4 + 3 + 2 =
// 9 bytes.
std::vector<std::uint8_t> save_to(const std::vector<std::uint8_t>& leading, const std::string& path) {
  std::vector<std::uint8_t> p = u32_bytes(static_cast<std::uint32_t>(leading.size()));
  p.insert(p.end(), leading.begin(), leading.end());
  p.insert(p.end(), path.begin(), path.end());
  return p;
}
std::vector<std::uint8_t> in_file(const std::string& path, std::uint64_t offset) {
  // The path goes into the JSON unescaped, so it must hold no quote, backslash or control
  // character. The scratch paths and file names used here do not.
  return text(R"({"path":")" + path + R"(","offset":)" + std::to_string(offset) + "}");
}
// Payload of one piece of a transfer: a flag byte, then the bytes from `from` up to but not
// including `to`. In these tests 1 begins a transfer, 0 carries it on, 2 ends it, and 3 sends
// everything at once.
std::vector<std::uint8_t> piece(std::uint8_t flags, const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t to) {
  std::vector<std::uint8_t> p{flags};
  p.insert(p.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
  return p;
}

// The status less its "seconds" (which the loaded header sets) and
// "memoryBytes" (the same solver always has the same).
std::string state_of(const Frame& f) {
  // Just "seconds" is cut out, up to and including its comma; "memoryBytes" stays and is compared
  // with the rest.
  return std::regex_replace(f.text(), std::regex(R"("seconds":[^,]*,)"), "");
}
// A block with its "saved" second blanked.
std::string unsaved(const std::vector<std::uint8_t>& b) {
  // The header's length field is not adjusted, so two blocks come out equal only if their times
  // have the same number of digits.
  return std::regex_replace(std::string(b.begin(), b.end()), std::regex(R"("saved":[0-9]+)"), R"("saved":0)");
}

// Takes the first "iteration" in the answer, which also finds the one nested in the status that
// request 80 returns. An answer without the key gives 0, so a result of 0 does not prove that a
// solve exists.
std::uint64_t iteration_of(const Frame& f) {
  std::smatch m;
  // The match points into the text it searched, so the text needs a name and must outlive `m`.
  const std::string t = f.text();
  if (!std::regex_search(t, m, std::regex(R"("iteration":([0-9]+))"))) return 0;
  return std::stoull(m[1]);
}

// Requests that give a solve everything a file carries: iterations and a
// settling record, a lock, and a profile's aims.
void grown_solve(std::vector<std::uint8_t>& in) {
  // Request 71 sets the spot up, and each 72 with a zero adds one iteration, so the solve stands
  // at 12. The profile goes to seat 1, and the lock to the root, where the path is empty.
  add_request(in, 71, 0, text(kSpot));
  for (int i = 0; i < 12; ++i) add_request(in, 72, 0, u32_bytes(0));
  add_request(in, 102, 0, text(R"({"seat":1,"profile":{"fold":0.5,"raise":2,"bet":1.5,"betMin":0.25}})"));
  add_request(in, 82, 0, text(R"({"path":[],"play":{"action":0}})"));
}
// 1 set-up, 12 iterations, 1 profile and 1 lock. Answers come in the order of the requests, so
// a[kGrown] answers the first request added after grown_solve; change both together.
constexpr std::size_t kGrown = 15;

// Section boundaries of a block at offset 0, found by walking it.
struct Sections {
  // Offsets from the start of the block, each the first byte after the part it closes or the first
  // byte of the part it opens.
  std::size_t header_end, ranges_end, marks_end, values_start, locks_start, aims_start, seats_start, end;
};
// Walks as far as the marks. The tables and values behind them are sized by "entries" and "values"
// in the header's JSON, so the tests work those offsets out themselves. No bound is checked: give
// it a block that the engine saved whole.
Sections sections_of(const std::vector<std::uint8_t>& b) {
  Sections s{};
  // Eight bytes of magic, four of header length at offset 8, then the header's text from offset
  // 12. A header of 300 bytes ends at 312.
  s.header_end = 12 + u32_at(b, 8);
  std::size_t at = s.header_end;
  const std::uint32_t ranges = u32_at(b, at);
  at += 4;
  // Each range is a length and that many bytes, so one of 8 characters takes 12.
  for (std::uint32_t k = 0; k < ranges; ++k) at += 4 + u32_at(b, at);
  s.ranges_end = at;
  const std::uint32_t marks = u32_at(b, at);
  at += 4;
  for (std::uint32_t k = 0; k < marks; ++k) {
    // A mark has eight bytes in front, the second four being its row count, and each row is a
    // count followed by four bytes a value. A mark with 2 rows of 3 values takes 8 + 2 * (4 + 12)
    // = 40 bytes.
    const std::uint32_t rows = u32_at(b, at + 4);
    at += 8;
    // Widened before the multiplication, so a large count does not wrap at 32 bits.
    for (std::uint32_t r = 0; r < rows; ++r) at += 4 + 4 * std::size_t{u32_at(b, at)};
  }
  s.marks_end = at;
  s.end = b.size();
  // The three seats close the block at 21 bytes each, one byte and twenty more, so their start is
  // found from the end: 3 * 21 = 63.
  s.seats_start = s.end - 63;
  return s;
}

TEST(ThreeWayFiles, SavedBehindLeadingBytesOpensAtTheirEnd) {
  Scratch dir;
  const std::string file = dir / "spot.plosolve";
  const std::vector<std::uint8_t> leading(100, 0x5A);
  std::vector<std::uint8_t> in;
  grown_solve(in);
  // The status (73) and the strategy (74) are taken before the save, to be compared with the same
  // two requests after the open.
  add_request(in, 73, 0, {});                                // kGrown
  add_request(in, 74, 0, u32_bytes(0));                      // +1
  add_request(in, 96, 0, save_to(leading, file));            // +2
  // Offset 0 points at the leading bytes, so this open must fail. It is sent while the solve is
  // still held, to show what a refused open does to it.
  add_request(in, 97, 0, in_file(file, 0));                  // +3
  add_request(in, 73, 0, {});                                // +4
  add_request(in, 97, 0, in_file(file, 100));                // +5
  add_request(in, 74, 0, u32_bytes(0));                      // +6
  add_request(in, 96, 0, save_to({}, dir / "again.plosolve"));  // +7
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), kGrown + 8);
  for (std::size_t i = 0; i < kGrown; ++i) ASSERT_EQ(a[i].code, 0) << i << ": " << a[i].text();
  const std::vector<std::uint8_t> bytes = read_file(file);
  // The reported size is that of the whole file, the 100 leading bytes included.
  EXPECT_EQ(a[kGrown + 2].text(), "{\"bytes\":" + std::to_string(bytes.size()) + "}");
  // 100 leading bytes and 8 of magic: the comparisons below read up to byte 108.
  ASSERT_GT(bytes.size(), 108u);
  EXPECT_TRUE(std::equal(leading.begin(), leading.end(), bytes.begin()));
  EXPECT_EQ(std::string(bytes.begin() + 100, bytes.begin() + 108), "QV3W0001");

  EXPECT_EQ(a[kGrown + 3].text(), kNotOpened + kNotThreeWay);
  // A refused open does not bring the earlier solve back: none is held afterwards.
  EXPECT_EQ(a[kGrown + 4].text(), "No three-way solve is set up.");
  ASSERT_EQ(a[kGrown + 5].code, 0) << a[kGrown + 5].text();
  // Iteration, walks, values, settling, profiles and the lock's flags return.
  EXPECT_EQ(state_of(a[kGrown + 5]), state_of(a[kGrown]));
  EXPECT_NE(a[kGrown].text().find(R"("settling":{)"), std::string::npos) << a[kGrown].text();
  EXPECT_EQ(a[kGrown + 6].bytes, a[kGrown + 1].bytes);
  // Saved again from the opened solve: the same block.
  const std::vector<std::uint8_t> again = read_file(dir / "again.plosolve");
  // The first file is compared from byte 100 on, since the second was saved without leading bytes.
  // The two saves may fall in different seconds, hence the blanked time.
  EXPECT_EQ(unsaved(again), unsaved(std::vector<std::uint8_t>(bytes.begin() + 100, bytes.end())));
}

// Asked with a transfer id, a save to a path and an open from one send notes
// of how far they have come ahead of their answers: the file's true size from
// the first note on, counts that only grow, the last one the whole file.
TEST(ThreeWayFiles, ASaveOrOpenAskedWithAnIdNotesItsProgressAgainstTheFilesSize) {
  struct Case {
    const char* what;
    bool open;  // else the save itself is noted
  };
  for (const Case c : {Case{"a save", false}, Case{"an open", true}}) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    const std::string file = dir / "noted.plosolve";
    constexpr std::size_t kLeading = 40;
    std::vector<std::uint8_t> in;
    grown_solve(in);
    // Exactly one request carries the id 7. When the open is the one under test, the save goes out
    // with id 0, so notes found later can only be the open's.
    add_request(in, 96, c.open ? 0 : 7, save_to(std::vector<std::uint8_t>(kLeading, 1), file));
    if (c.open) add_request(in, 97, 7, in_file(file, kLeading));
    add_request(in, 73, 0, {});
    const EngineRun run = run_engine(in);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto a = frames(run.out);
    // Index of the first frame that may be a note: 15 when the save is noted, 16 when the save's
    // plain answer comes before the open.
    const std::size_t first = kGrown + (c.open ? 1 : 0);
    ASSERT_GT(a.size(), first + 2);
    for (std::size_t i = 0; i < first; ++i) ASSERT_EQ(a[i].code, 0) << i << ": " << a[i].text();
    // Counts the 40 leading bytes too. An open that starts at offset 40 is still measured against
    // the whole file.
    const std::uint64_t size = read_file(file).size();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> notes;
    std::size_t at = first;
    // Frames with code -2 are notes and come before the answer of their request, so the loop
    // leaves `at` on that answer.
    for (; at < a.size() && a[at].code == -2; ++at) {
      ASSERT_EQ(a[at].bytes.size(), 16u);
      // A note is two 64-bit numbers: the bytes done, then the total.
      std::uint64_t done = 0, total = 0;
      std::memcpy(&done, a[at].bytes.data(), 8);
      std::memcpy(&total, a[at].bytes.data() + 8, 8);
      notes.emplace_back(done, total);
    }
    ASSERT_GE(notes.size(), 2u);
    // Behind the notes come just the answer and the status asked for last. A note sent after its
    // answer would break this count.
    ASSERT_EQ(a.size(), at + 2);
    if (c.open) {
      ASSERT_EQ(a[at].code, 0) << a[at].text();
      EXPECT_EQ(iteration_of(a[at]), 12u) << "the open answers the solve's status";
    } else {
      EXPECT_EQ(a[at].text(), "{\"bytes\":" + std::to_string(size) + "}");
    }
    EXPECT_EQ(a[at + 1].code, 0) << a[at + 1].text();
    // Progress has to be told before the work is over; a lone note at the full size would not do.
    EXPECT_LT(notes.front().first, size);
    for (std::size_t k = 0; k < notes.size(); ++k) {
      EXPECT_EQ(notes[k].second, size) << k;
      if (k > 0) {
        // Two notes in a row may give the same count; going back is the error.
        EXPECT_GE(notes[k].first, notes[k - 1].first) << k;
      }
    }
    EXPECT_EQ(notes.back().first, size);
  }
}

// The page sizes the spot it has just built or opened, with its ranges: the
// engine answers from the solve it holds, as an estimate from nothing would.
TEST(ThreeWayFiles, AnEstimateOfTheSolveHeldAnswersAsOneFromNothing) {
  // The two-player spot goes through the same requests, so the answers must agree for both numbers
  // of seats.
  const std::string two = R"({"players":2,"board":"Jh Td 4c","pot":600,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh"]})";
  for (const std::string& spot : {kSpot, two}) {
    SCOPED_TRACE(spot);
    Scratch dir;
    const std::string file = dir / "sized.plosolve";
    std::vector<std::uint8_t> in;
    add_request(in, 70, 0, text(spot));
    add_request(in, 71, 0, text(spot));
    // The same question is asked three times: with no solve, with the one just built and with the
    // one just opened. The whole texts are compared, so no figure in the estimate may depend on
    // which of these holds.
    add_request(in, 70, 0, text(spot));
    add_request(in, 96, 0, save_to({}, file));
    add_request(in, 97, 0, in_file(file, 0));
    add_request(in, 70, 0, text(spot));
    const EngineRun run = run_engine(in);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto a = frames(run.out);
    ASSERT_EQ(a.size(), 6u);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].code, 0) << i << ": " << a[i].text();
    EXPECT_NE(a[0].text().find(R"("requiredBytes":)"), std::string::npos) << a[0].text();
    EXPECT_EQ(a[2].text(), a[0].text()) << "after a build";
    EXPECT_EQ(a[5].text(), a[0].text()) << "after an open";
  }
}

// A saved count at the top of what a solve counts opens, and a slice then
// refuses instead of counting on to 4,294,967,295 and wrapping to 0.
TEST(ThreeWayFiles, ACountAtItsTopIsNotSolvedFurther) {
  Scratch dir;
  const std::string file = dir / "top.plosolve";
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(kSpot));
  // Three slices make the header say "iteration":3, which is the text that gets replaced below.
  for (int i = 0; i < 3; ++i) add_request(in, 72, 0, u32_bytes(0));
  add_request(in, 96, 0, save_to({}, file));
  EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto a = frames(run.out);
  ASSERT_EQ(a.size(), 5u);
  ASSERT_EQ(a[4].code, 0) << a[4].text();
  const std::vector<std::uint8_t> bytes = read_file(file);
  const std::size_t h = u32_at(bytes, 8);
  std::string header(bytes.begin() + 12, bytes.begin() + 12 + static_cast<std::ptrdiff_t>(h));
  // The comma belongs to the search text, so that the 3 cannot be the first digit of a longer
  // number.
  const std::string from = R"("iteration":3,)";
  const std::size_t at = header.find(from);
  ASSERT_NE(at, std::string::npos) << header;
  // 4,294,967,294 is one less than the largest 32-bit number. The header grows by nine characters,
  // from one digit to ten.
  header.replace(at, from.size(), R"("iteration":4294967294,)");
  std::vector<std::uint8_t> top(bytes.begin(), bytes.begin() + 12);
  // The length at offset 8 must follow the longer header; with the old one the engine would stop
  // reading inside the JSON and take its last nine characters for the ranges.
  put_u32(top, 8, static_cast<std::uint32_t>(header.size()));
  top.insert(top.end(), header.begin(), header.end());
  top.insert(top.end(), bytes.begin() + 12 + static_cast<std::ptrdiff_t>(h), bytes.end());
  write_file(file, top);

  // The second run is a new process, so the count it reports can only come from the file.
  in.clear();
  add_request(in, 97, 0, in_file(file, 0));
  add_request(in, 72, 0, u32_bytes(0));
  add_request(in, 73, 0, {});
  run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  a = frames(run.out);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(a[0].code, 0) << a[0].text();
  EXPECT_EQ(a[1].code, -1);
  EXPECT_EQ(a[1].text(),
            "This solve has made 4,294,967,294 iterations, the most a solve can count, so it cannot be solved further.");
  // The refused slice has left the count as it was.
  EXPECT_EQ(iteration_of(a[2]), 4294967294u);
}

TEST(ThreeWayFiles, ABlockWithoutAdditionsEndsWithEmptyListsAndThreeBlankSeats) {
  Scratch dir;
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(kSpot));
  add_request(in, 96, 0, save_to({}, dir / "plain.plosolve"));
  // The exit code is not looked at here; if the engine stopped early, the number of answers would
  // show it.
  const auto a = frames(run_engine(in).out);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(a[1].code, 0) << a[1].text();
  const std::vector<std::uint8_t> b = read_file(dir / "plain.plosolve");
  // The iterators below step back 71 bytes from the end.
  ASSERT_GT(b.size(), 71u);
  // Two zero counts of four bytes, for the locks and the aims. With the three seats of 21 bytes
  // this makes 8 + 63 = 71.
  std::vector<std::uint8_t> tail(8, 0);
  for (int seat = 0; seat < 3; ++seat) {
    tail.push_back(0);
    for (std::uint8_t x : {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00})
      tail.push_back(x);
  }
  // Compared byte by byte, because a change in how blank seats are written would alter files that
  // older saves must still match.
  EXPECT_EQ(std::vector<std::uint8_t>(b.end() - 71, b.end()), tail);
  // The header keeps the configuration's keys in declaration order, without ranges.
  const std::string header(b.begin() + 12, b.begin() + 12 + u32_at(b, 8));
  // rfind with position 0 looks at the very start alone, so this tests how the header begins.
  EXPECT_EQ(header.rfind(R"({"config":{"players":3,"board":")", 0), 0u) << header;
  // The ranges have their own section behind the header, so the list in the configuration is empty
  // although the spot has three.
  EXPECT_NE(header.find(R"("ranges":[])"), std::string::npos) << header;
  EXPECT_NE(header.find(R"(,"display":null})"), std::string::npos) << header;
}

TEST(ThreeWayFiles, SaveToRefusals) {
  Scratch dir;
  ::mkdir((dir / "folder.plosolve").c_str(), 0755);
  struct Case {
    std::vector<std::uint8_t> payload;
    std::string answer;
  };
  // Announces 10 leading bytes, but 12 - 4 = 8 follow.
  std::vector<std::uint8_t> cut = u32_bytes(10);
  cut.resize(12, 'x');
  const std::vector<Case> without_solve = {
      {{1, 2, 3}, "The request is too short."},
      {cut, "The request is cut short."},
      {save_to({}, dir / "a.plosolve"), "No three-way solve is set up."},
  };
  // These need a solve to be set up, since without one the answer would be about the missing
  // solve. The last case gives the system's own words for a folder that does not exist.
  const std::vector<Case> with_solve = {
      {save_to({}, "relative.plosolve"), "Give the whole path of the file."},
      {save_to({}, ""), "Give the whole path of the file."},
      {save_to({}, dir / "b.part"), "The solve could not be saved: a file ending in .part is an unfinished save."},
      {save_to({}, dir / "folder.plosolve"),
       "The solve could not be saved: the path names something that is not a file."},
      {save_to({}, dir / "missing/c.plosolve"), "The solve could not be saved: No such file or directory"},
  };
  std::vector<std::uint8_t> in;
  // Sent before request 71. The malformed ones get an answer about their form and not about the
  // solve, so the form is checked first.
  for (const Case& c : without_solve) add_request(in, 96, 0, c.payload);
  add_request(in, 71, 0, text(kSpot));
  for (const Case& c : with_solve) add_request(in, 96, 0, c.payload);
  const auto a = frames(run_engine(in).out);
  // 3 + 1 + 5 = 9 answers; those given with a solve start at index 4.
  ASSERT_EQ(a.size(), without_solve.size() + 1 + with_solve.size());
  for (std::size_t i = 0; i < without_solve.size(); ++i) EXPECT_EQ(a[i].text(), without_solve[i].answer);
  for (std::size_t i = 0; i < with_solve.size(); ++i)
    EXPECT_EQ(a[without_solve.size() + 1 + i].text(), with_solve[i].answer);
  // The refusal came before anything was created under the name.
  EXPECT_FALSE(std::ifstream(dir / "b.part").good());
}

TEST(ThreeWayFiles, SnapshotTravelsInPiecesAndComesBack) {
  Scratch dir;
  // The engine makes its private folder under TMPDIR. Pointing that at the scratch folder lets the
  // end of the test look for what was left behind.
  Env tmp("TMPDIR", dir.path);
  std::vector<std::uint8_t> in;
  grown_solve(in);
  add_request(in, 73, 0, {});                                           // kGrown
  // Writes the snapshot and answers its size; the requests 86 that follow read parts of it.
  add_request(in, 84, 0, {});                                           // +1
  // 64 MiB is 67,108,864 bytes, so this asks for one too many.
  add_request(in, 86, 0, text(R"({"from":0,"to":67108865})"));        // +2
  // A range that ends before it starts gets the same answer as one that is too long.
  add_request(in, 86, 0, text(R"({"from":10,"to":9})"));              // +3
  add_request(in, 86, 0, text(R"([0,1000])"));                         // +4: keeps the file
  // 67,109,864 - 1,000 is exactly the 64 MiB allowed. The end lies far behind the file's, so the
  // answer stops where the file does, and handing out the last byte removes the file.
  add_request(in, 86, 0, text(R"({"from":1000,"to":67109864})"));     // +5: the rest, 64 MiB asked
  add_request(in, 86, 0, text(R"({"from":0,"to":10})"));              // +6: gone
  add_request(in, 86, 0, text(R"({"from":0})"));                      // +7
  // Asked after the snapshot has gone, as the strategy that the second engine must match.
  add_request(in, 74, 0, u32_bytes(0));                                // +8
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), kGrown + 9);
  ASSERT_EQ(a[kGrown + 1].code, 0) << a[kGrown + 1].text();
  EXPECT_EQ(a[kGrown + 2].text(), "Ask for at most 64 MB at a time.");
  EXPECT_EQ(a[kGrown + 3].text(), "Ask for at most 64 MB at a time.");
  ASSERT_EQ(a[kGrown + 4].bytes.size(), 1000u);
  ASSERT_EQ(a[kGrown + 5].code, 0) << a[kGrown + 5].text();
  // The 1,000 bytes and the rest are joined again; together they must be as long as request 84
  // said.
  std::vector<std::uint8_t> whole = a[kGrown + 4].bytes;
  whole.insert(whole.end(), a[kGrown + 5].bytes.begin(), a[kGrown + 5].bytes.end());
  EXPECT_EQ(a[kGrown + 1].text(), "{\"bytes\":" + std::to_string(whole.size()) + "}");
  EXPECT_EQ(a[kGrown + 6].text(), "The saved solve could not be read: No such file or directory");
  EXPECT_EQ(a[kGrown + 7].text(), "The request could not be read: missing field `to` at line 1 column 10");

  // Back in three pieces, then in one, into a fresh engine.
  const std::size_t third = whole.size() / 3;
  std::vector<std::uint8_t> back;
  add_request(back, 85, 0, piece(1, whole, 0, third));
  add_request(back, 85, 0, piece(0, whole, third, 2 * third));
  add_request(back, 85, 0, piece(2, whole, 2 * third, whole.size()));
  add_request(back, 74, 0, u32_bytes(0));
  add_request(back, 85, 0, piece(3, whole, 0, whole.size()));
  add_request(back, 85, 0, {});
  // One byte short, sent while a good solve is held. It is refused, and the status after it finds
  // no solve.
  add_request(back, 85, 0, piece(3, whole, 0, whole.size() - 1));
  add_request(back, 73, 0, {});
  const EngineRun second = run_engine(back);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  const auto b = frames(second.out);
  ASSERT_EQ(b.size(), 8u);
  // Pieces before the last are answered with empty text; the last one answers the status of the
  // opened solve.
  EXPECT_EQ(b[0].text(), "");
  EXPECT_EQ(b[1].text(), "");
  EXPECT_EQ(state_of(b[2]), state_of(a[kGrown]));
  EXPECT_EQ(b[3].bytes, a[kGrown + 8].bytes);  // the lock's flags and the strategy
  EXPECT_EQ(b[4].code, 0) << b[4].text();
  EXPECT_EQ(state_of(b[4]), state_of(a[kGrown]));
  EXPECT_EQ(b[5].text(), "The request is empty.");
  EXPECT_EQ(b[6].text(), kNotOpened + "failed to fill whole buffer");
  EXPECT_EQ(b[7].text(), "No three-way solve is set up.");
  // Normal exits leave no private folder behind.
  DIR* d = ::opendir(dir.path.c_str());
  // Reading a null directory would crash, so the test stops here if the folder cannot be opened.
  ASSERT_NE(d, nullptr);
  while (const dirent* e = ::readdir(d)) EXPECT_NE(std::string(e->d_name).rfind("quorvanta-", 0), 0u) << e->d_name;
  ::closedir(d);
}

TEST(ThreeWayFiles, BaselineCopiesStayIndependent) {
  Scratch dir;
  Env tmp("TMPDIR", dir.path);
  const std::string file = dir / "base.plosolve";
  std::vector<std::uint8_t> in;
  grown_solve(in);
  // Request 90 copies the main solve into the baseline; 92 then asks the baseline what 74 asks the
  // main solve.
  add_request(in, 90, 0, {});                              // kGrown
  add_request(in, 74, 0, u32_bytes(0));                    // +1 main
  add_request(in, 92, 0, u32_bytes(0));                    // +2 baseline
  // Five answers, +3 to +7. They move the main solve from 12 to 17 iterations, so a baseline
  // sharing its memory would change with it.
  for (int i = 0; i < 5; ++i) add_request(in, 72, 0, u32_bytes(0));
  add_request(in, 92, 0, u32_bytes(0));                    // +8 baseline unchanged
  // Saves the main solve at 17 iterations, which is what the baseline opened at +12 must equal.
  add_request(in, 96, 0, save_to({1, 2, 3}, file));        // +9
  add_request(in, 94, 0, {});                              // +10
  add_request(in, 92, 0, u32_bytes(0));                    // +11
  add_request(in, 98, 0, in_file(file, 3));                // +12
  add_request(in, 92, 0, u32_bytes(0));                    // +13 = the main solve now
  add_request(in, 74, 0, u32_bytes(0));                    // +14
  // A transfer that ends without having begun holds no bytes, so it fails like an empty file, and
  // the baseline opened before it is gone too.
  add_request(in, 91, 0, {2});                             // +15: last piece of nothing
  add_request(in, 92, 0, u32_bytes(0));                    // +16
  // The block begins at byte 3, so offset 0 does not find it.
  add_request(in, 98, 0, in_file(file, 0));                // +17
  add_request(in, 94, 0, {});                              // +18
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), kGrown + 19);
  EXPECT_EQ(a[kGrown].code, 0) << a[kGrown].text();
  EXPECT_EQ(a[kGrown + 2].bytes, a[kGrown + 1].bytes);
  EXPECT_EQ(a[kGrown + 8].bytes, a[kGrown + 1].bytes);
  EXPECT_EQ(a[kGrown + 11].text(), "No baseline is kept.");
  EXPECT_EQ(a[kGrown + 12].code, 0) << a[kGrown + 12].text();
  EXPECT_EQ(a[kGrown + 13].bytes, a[kGrown + 14].bytes);
  EXPECT_EQ(a[kGrown + 15].text(), kNotOpened + "failed to fill whole buffer");
  EXPECT_EQ(a[kGrown + 16].text(), "No baseline is kept.");
  EXPECT_EQ(a[kGrown + 17].text(), kNotOpened + kNotThreeWay);
  // Dropping a baseline when none is kept is not an error.
  EXPECT_EQ(a[kGrown + 18].code, 0);
}

// A base file with every section, then copies cut at each boundary and
// copies with forged counts: each gets its sentence, the engine answers on.
TEST(ThreeWayFiles, CutAndForgedFilesAreRefused) {
  Scratch dir;
  const std::string file = dir / "base.qv3w";
  {
    std::vector<std::uint8_t> in;
    // The grown solve is needed because a plain one has no lock and no aims, so there would be
    // nothing to cut or forge in those sections.
    grown_solve(in);
    add_request(in, 96, 0, save_to({}, file));
    const auto a = frames(run_engine(in).out);
    ASSERT_EQ(a.size(), kGrown + 1);
    ASSERT_EQ(a[kGrown].code, 0) << a[kGrown].text();
  }
  const std::vector<std::uint8_t> b = read_file(file);
  const Sections s = sections_of(b);
  const std::string header(b.begin() + 12, b.begin() + static_cast<std::ptrdiff_t>(s.header_end));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(header, m, std::regex(R"("values":([0-9]+))")));
  // A number of pairs of eight bytes, not of bytes.
  const std::size_t values = std::stoull(m[1]);
  struct Cut {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string answer;  // empty: opens
  };
  std::vector<Cut> cuts;
  // Adds a copy of the first n bytes together with the sentence it must get. Everything before the
  // cut is as the engine wrote it.
  const auto cut_at = [&](const std::string& name, std::size_t n, const std::string& answer) {
    cuts.push_back({name, std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)), answer});
  };
  // The tables lie between the marks and the values: two 16-bit tables.
  ASSERT_TRUE(std::regex_search(header, m, std::regex(R"("entries":([0-9]+))")));
  const std::size_t entries = std::stoull(m[1]);
  // 100 entries, for example, take 100 * 2 * 2 = 400 bytes.
  const std::size_t tables = entries * 2 * 2;  // half precision: two 16-bit tables
  const std::size_t values_start = s.marks_end + tables;
  const std::size_t locks = values_start + 8 * values;
  // The lock section is a count, then for each lock its node, its length and four bytes a value.
  // With one lock, the node is at +4, the length at +8 and the values at +12.
  const std::size_t lock_values = u32_at(b, locks + 8);
  // 4 for the count, 8 for node and length, then the values: a lock of 2 values puts the aims 20
  // bytes further on. This holds for exactly one lock, as the next check demands.
  const std::size_t aims = locks + 4 + 8 + 4 * lock_values;
  // Also proves the offsets worked out above: a wrong table or value size would hardly land on a
  // 1.
  ASSERT_EQ(u32_at(b, locks), 1u);
  ASSERT_GE(u32_at(b, aims), 1u);

  const std::string short_file = "failed to fill whole buffer";
  cut_at("empty", 0, short_file);
  cut_at("magic", 8, short_file);
  cut_at("length", 12, short_file);
  cut_at("in header", s.header_end - 1, short_file);
  cut_at("header", s.header_end, short_file);
  cut_at("ranges", s.ranges_end, short_file);
  cut_at("marks", s.marks_end, short_file);
  // A cut inside a section, besides those at its edges.
  cut_at("in tables", s.marks_end + tables / 2, short_file);
  cut_at("tables", values_start, short_file);
  cut_at("values", locks, short_file);
  // The one cut that opens: a block may end right after its locks, and the profiles are then
  // blank.
  cut_at("locks", aims, "");
  // Once the aims are there the seats must follow, so the same kind of clean cut is refused here.
  cut_at("aims", b.size() - 63, short_file);
  cut_at("seat", b.size() - 1, short_file);

  // Changes one count, node or length in a full-sized copy. Huge counts must end as a short file,
  // not in an attempt to reserve what they promise.
  auto forged = [&](const std::string& name, std::size_t at_byte, std::uint32_t v, const std::string& answer) {
    std::vector<std::uint8_t> f = b;
    put_u32(f, at_byte, v);
    cuts.push_back({name, f, answer});
  };
  forged("header length", 8, 0xFFFFFFFFu, short_file);
  forged("range count", s.header_end, 0xFFFFFFFFu, short_file);
  forged("range length", s.header_end + 4, 0x7FFFFFFFu, short_file);
  forged("mark count", s.ranges_end, 0xFFFFFFFFu, short_file);
  forged("lock count", locks, 0xFFFFFFFFu, short_file);
  forged("lock length", locks + 8, 0xFFFFFFF0u, short_file);
  // A length that is wrong by one still leaves enough bytes to read, so it has to be caught by
  // comparing the lock with its node.
  forged("lock length one short", locks + 8, static_cast<std::uint32_t>(lock_values - 1),
         "A lock in the file does not fit its spot.");
  forged("aim count", aims, 0xFFFFFFFFu, short_file);
  forged("aim length", aims + 8, 0x40000000u, short_file);
  // 16,777,215 lies beyond the nodes of this small spot, so the number itself must be checked
  // before it is used to find a node.
  forged("lock node", locks + 4, 0xFFFFFFu, "A lock in the file does not fit its spot.");
  forged("aim node", aims + 4, 0xFFFFFFu, "A profile in the file does not fit its spot.");
  {
    std::string h = header;
    // Replaces one digit by another, so the header keeps its length and the length field stays
    // right. The test relies on the count not starting with a 9 already.
    h.replace(h.find("\"entries\":") + 10, 1, "9");
    std::vector<std::uint8_t> f(b.begin(), b.begin() + 12);
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), b.begin() + static_cast<std::ptrdiff_t>(s.header_end), b.end());
    cuts.push_back({"entries", f,
                    "The saved solve does not fit its own settings; it may be from another version of Quorvanta."});
    std::string v = header;
    // A count that differs from the solver's makes the engine pass over that many pairs, and with
    // a leading 9 there are more of them than the file has.
    v.replace(v.find("\"values\":") + 9, 1, "9");
    std::vector<std::uint8_t> g(b.begin(), b.begin() + 12);
    g.insert(g.end(), v.begin(), v.end());
    g.insert(g.end(), b.begin() + static_cast<std::ptrdiff_t>(s.header_end), b.end());
    cuts.push_back({"values skipped", g, short_file});  // 9... pairs run past the end
    std::string w = header;
    // The new key is as long as the old one, so no offset moves. rfind takes the last "walks" in
    // the header.
    w.replace(w.rfind("\"walks\""), 7, "\"walkz\"");
    std::vector<std::uint8_t> k(b.begin(), b.begin() + 12);
    k.insert(k.end(), w.begin(), w.end());
    k.insert(k.end(), b.begin() + static_cast<std::ptrdiff_t>(s.header_end), b.end());
    cuts.push_back({"walks", k, "The saved solve's settings could not be read: missing field `walks`"});
    std::vector<std::uint8_t> r = b;
    // Past the count of ranges and the length of the first. 0xFF occurs nowhere in valid UTF-8.
    r[s.header_end + 8] = 0xFF;  // first byte of the first range
    cuts.push_back({"range bytes", r, "A range in the file is not text."});
  }

  std::vector<std::uint8_t> in;
  for (const Cut& c : cuts) {
    write_file(dir / (c.name + ".qv3w"), c.bytes);
    // One request a file in the order of `cuts`, so answer i belongs to cuts[i].
    add_request(in, 97, 0, in_file(dir / (c.name + ".qv3w"), 0));
  }
  ::mkfifo((dir / "fifo.qv3w").c_str(), 0600);
  ::mkdir((dir / "x.qv3w").c_str(), 0755);
  // Nothing writes to the pipe, so an open that waited for a writer would hang the engine and the
  // test with it.
  add_request(in, 97, 0, in_file(dir / "fifo.qv3w", 0));
  add_request(in, 98, 0, in_file(dir / "x.qv3w", 0));
  // The engine's own request stream. Reading it as a file would swallow the requests that follow,
  // so the two answers after this one prove that it was left alone.
  add_request(in, 97, 0, in_file("/proc/self/fd/0", 0));
  add_request(in, 97, 0, in_file(dir / "none.qv3w", 0));
  // The untouched file last: after all the refusals the engine still opens a good one.
  add_request(in, 97, 0, in_file(file, 0));
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), cuts.size() + 5);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    if (cuts[i].answer.empty()) {
      EXPECT_EQ(a[i].code, 0) << cuts[i].name << ": " << a[i].text();
      // With the aims and seats cut off, the profile that grown_solve gave seat 1 is not there.
      EXPECT_NE(a[i].text().find(R"("profiles":[null,null,null])"), std::string::npos) << a[i].text();
    } else if (cuts[i].name == "walks") {
      // Compared up to the column alone, since the column depends on the numbers in the header.
      EXPECT_EQ(a[i].text().rfind(kNotOpened + cuts[i].answer + " at line 1 column ", 0), 0u) << a[i].text();
    } else {
      EXPECT_EQ(a[i].text(), kNotOpened + cuts[i].answer) << cuts[i].name;
    }
  }
  const std::size_t n = cuts.size();
  EXPECT_EQ(a[n].text(), kNotOpened + kNotThreeWay);
  EXPECT_EQ(a[n + 1].text(), kNotOpened + "This is a folder, not a file: choose a saved three-way solve.");
  EXPECT_EQ(a[n + 2].text(), kNotOpened + kNotThreeWay);
  EXPECT_EQ(a[n + 3].text(), kNotOpened + "No such file or directory");
  EXPECT_EQ(a[n + 4].code, 0) << a[n + 4].text();
}

// A value count that differs from the rebuilt solver's: the values are
// passed over, the locks and aims after them still read, and the solve
// opens with fresh values.
TEST(ThreeWayFiles, ForeignValueCountsArePassedOver) {
  Scratch dir;
  const std::string file = dir / "base.qv3w";
  std::vector<std::uint8_t> in;
  grown_solve(in);
  add_request(in, 96, 0, save_to({}, file));
  ASSERT_EQ(frames(run_engine(in).out).size(), kGrown + 1);
  const std::vector<std::uint8_t> b = read_file(file);
  const Sections s = sections_of(b);
  std::string header(b.begin() + 12, b.begin() + static_cast<std::ptrdiff_t>(s.header_end));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(header, m, std::regex(R"("entries":([0-9]+))")));
  // Two tables of two bytes an entry, as in the test above.
  const std::size_t values_start = s.marks_end + std::stoull(m[1]) * 4;
  ASSERT_TRUE(std::regex_search(header, m, std::regex(R"("values":([0-9]+))")));
  const std::uint64_t values = std::stoull(m[1]);
  // One pair less in the header as well as in the bytes. If just one of the two changed,
  // everything after the values would be read eight bytes off.
  header = std::regex_replace(header, std::regex(R"("values":[0-9]+)"), "\"values\":" + std::to_string(values - 1));
  std::vector<std::uint8_t> f(b.begin(), b.begin() + 8);
  // The smaller count may have fewer digits (1000 becomes 999), so the length is taken anew from
  // the changed header.
  const std::vector<std::uint8_t> h = u32_bytes(static_cast<std::uint32_t>(header.size()));
  f.insert(f.end(), h.begin(), h.end());
  f.insert(f.end(), header.begin(), header.end());
  f.insert(f.end(), b.begin() + static_cast<std::ptrdiff_t>(s.header_end),
           b.begin() + static_cast<std::ptrdiff_t>(values_start + 8));  // one pair less
  // The first pair is kept and the second, bytes 8 to 16 of the values, is left out.
  f.insert(f.end(), b.begin() + static_cast<std::ptrdiff_t>(values_start + 16), b.end());
  write_file(dir / "fewer.qv3w", f);
  std::vector<std::uint8_t> again;
  add_request(again, 97, 0, in_file(dir / "fewer.qv3w", 0));
  add_request(again, 74, 0, u32_bytes(0));
  // The untouched file is opened in the same engine, to give the strategy to compare with.
  add_request(again, 97, 0, in_file(file, 0));
  add_request(again, 74, 0, u32_bytes(0));
  const auto a = frames(run_engine(again).out);
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(a[0].code, 0) << a[0].text();
  // The profile stands behind the values in the file, so finding it proves that the skip ended at
  // the right byte.
  EXPECT_NE(a[0].text().find(R"("profiles":[null,{"bet":1.5,)"), std::string::npos) << a[0].text();
  EXPECT_EQ(iteration_of(a[0]), 12u);
  // The same strategy and lock flags; only the values differ.
  ASSERT_EQ(a[1].code, 0);
  EXPECT_EQ(a[1].bytes.size(), a[3].bytes.size());
  // The lengths agree, as the tree is the same; the content must differ because the values were
  // started afresh.
  EXPECT_NE(a[1].bytes, a[3].bytes);
}

TEST(ThreeWayFiles, FolderOfSavedSolves) {
  Scratch dir;
  // The variable names the preflop folder, and the three-way solves are expected in a folder
  // beside it.
  Env preflop("QUORVANTA_PREFLOP_DIR", dir / "Quorvanta/Preflop");
  const std::string folder = dir / "Quorvanta/Three-way";
  std::vector<std::uint8_t> in;
  // Listed before anything was saved: the answer is an empty list with the folder's path, not an
  // error.
  add_request(in, 78, 0, {});                                                      // 0
  add_request(in, 79, 0, text(R"({"name":"x"})"));                                 // 1
  add_request(in, 71, 0, text(kSpot));                                             // 2
  add_request(in, 72, 0, u32_bytes(0));                                            // 3
  // The slash, colon and question mark are dropped, then the spaces and the dot at the ends, which
  // leaves "MySolve 3". The display's keys come back sorted.
  add_request(in, 79, 0, text(R"({"name":"  My/Solve: 3?.  ","display":{"b":1,"a":[true]}})"));  // 4
  // Nothing is left of this name once its dots are gone, and the same goes for the two control
  // characters in the next request.
  add_request(in, 79, 0, text(R"({"name":"..."})"));                               // 5
  add_request(in, 79, 0, text(R"(["\u0001\u0002"])"));                             // 6
  add_request(in, 79, 0, text(R"({"display":1})"));                                // 7
  add_request(in, 78, 0, {});                                                      // 8
  add_request(in, 77, 0, {});                                                      // 9
  add_request(in, 80, 0, text(R"({"name":"MySolve 3"})"));                         // 10
  add_request(in, 80, 0, text(R"({"name":"Nothing"})"));                           // 11
  add_request(in, 73, 0, {});                                                      // 12
  add_request(in, 81, 0, text(R"(["MySolve 3"])"));                                // 13
  // The second removal finds no file and has to say so.
  add_request(in, 81, 0, text(R"(["MySolve 3"])"));                                // 14
  add_request(in, 78, 0, {});                                                      // 15
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 16u);
  EXPECT_EQ(a[0].text(), R"({"folder":")" + folder + R"(","solves":[]})");
  EXPECT_EQ(a[1].text(), "No three-way solve is set up.");
  ASSERT_EQ(a[4].code, 0) << a[4].text();
  const std::string entry = a[4].text();
  EXPECT_EQ(entry.rfind(R"({"bytes":)", 0), 0u) << entry;
  EXPECT_NE(entry.find(R"("display":{"a":[true],"b":1},"file":")" + folder + R"(/MySolve 3.qv3w","iteration":1,"name":"MySolve 3","saved":)"),
            std::string::npos)
      << entry;
  // The entry shows the header's configuration, where the list of ranges is empty. Opening the
  // solve gives them back in full, as checked for answer 10.
  EXPECT_NE(entry.find(R"("ranges":[])"), std::string::npos) << entry;
  EXPECT_EQ(a[5].text(), "Give the solve a name.");
  EXPECT_EQ(a[6].text(), "Give the solve a name.");
  EXPECT_EQ(a[7].text(), "The request could not be read: missing field `name` at line 1 column 13");
  EXPECT_EQ(a[8].text(), R"({"folder":")" + folder + R"(","solves":[)" + entry + "]}");
  ASSERT_EQ(a[10].code, 0) << a[10].text();
  EXPECT_EQ(a[10].text().rfind(R"({"display":{"a":[true],"b":1},"spot":{)", 0), 0u) << a[10].text();
  EXPECT_NE(a[10].text().find(R"("ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"])"), std::string::npos) << a[10].text();
  EXPECT_NE(a[10].text().find(R"("status":{"iteration":1,)"), std::string::npos) << a[10].text();
  EXPECT_EQ(a[11].text(), kNotOpened + "No such file or directory");
  // The solve opened by request 10 is gone after the failed open of "Nothing", as it is after a
  // failed open by path.
  EXPECT_EQ(a[12].text(), "No three-way solve is set up.");
  EXPECT_EQ(a[13].code, 0) << a[13].text();
  EXPECT_EQ(a[14].text(), "The saved solve could not be deleted: No such file or directory");
  // With its one solve removed, the folder lists as it did before the first save.
  EXPECT_EQ(a[15].text(), a[0].text());
}

// `save` keeps its display value with every key inside it, in the object
// form beside unknown keys and in the array form, while the request's own
// unknown keys are skipped; `open` and `remove` read only the name.
TEST(ThreeWayFiles, SaveKeepsTheDisplayWhole) {
  Scratch dir;
  Env preflop("QUORVANTA_PREFLOP_DIR", dir / "Quorvanta/Preflop");
  // The inner keys "name" and "display" are also those of the request, so a reader that looked for
  // them at any depth would pick up the wrong ones.
  const std::string display = R"({"a":[{"name":null,"x":{"display":2}}],"b":{"c":1}})";
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(kSpot));
  add_request(in, 79, 0, text(R"({"zz":{"q":[1]},"display":)" + display + R"(,"name":"object","name2":3})"));
  add_request(in, 79, 0, text(R"(["array",)" + display + "]"));
  add_request(in, 80, 0, text(R"(["array",{"z":[0]}])"));
  // The inner z twice in one object is a repeat; the outer z around it is not. The second inner
  // key ends at character 42, the column in the expected answer.
  add_request(in, 80, 0, text(R"({"name":"object","display":{"z":{"z":1,"z":2}}})"));
  // Still finds the solve, since the failed open before it changed nothing on disk.
  add_request(in, 81, 0, text(R"({"display":[],"name":"object"})"));
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 6u);
  for (int i : {1, 2}) {
    ASSERT_EQ(a[i].code, 0) << a[i].text();
    EXPECT_NE(a[i].text().find(R"("display":)" + display + R"(,"file":)"), std::string::npos) << a[i].text();
  }
  ASSERT_EQ(a[3].code, 0) << a[3].text();
  EXPECT_EQ(a[3].text().rfind(R"({"display":)" + display + R"(,"spot":{)", 0), 0u) << a[3].text();
  // A repeat inside an ignored display is still a repeat.
  EXPECT_EQ(a[4].text(), "The request could not be read: duplicate field `z` at line 1 column 42");
  EXPECT_EQ(a[5].code, 0) << a[5].text();
}

// A refused save never touches the file it would replace: each malformed
// request against a good named solve and a good page file leaves both byte
// for byte as they were, with no part file beside them, and both still open.
TEST(ThreeWayFiles, ARefusedSaveLeavesTheSavedFileAsItWas) {
  Scratch dir;
  // Keeps the engine's private folder inside the scratch folder, away from that of any other
  // engine.
  Env tmp("TMPDIR", dir.path);
  Env preflop("QUORVANTA_PREFLOP_DIR", dir / "Quorvanta/Preflop");
  const std::string kept = dir / "Quorvanta/Three-way/keep.qv3w";
  const std::string page = dir / "page.plosolve";
  {
    std::vector<std::uint8_t> in;
    add_request(in, 71, 0, text(kSpot));
    // One iteration in both good files. The second engine goes to three, so a refused save that
    // wrote after all would show in the count.
    add_request(in, 72, 0, u32_bytes(0));
    add_request(in, 79, 0, text(R"({"name":"keep","display":{"note":"good"}})"));
    add_request(in, 96, 0, save_to({7, 7, 7}, page));
    const auto a = frames(run_engine(in).out);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(a[2].code, 0) << a[2].text();
    ASSERT_EQ(a[3].code, 0) << a[3].text();
  }
  const std::vector<std::uint8_t> kept_bytes = read_file(kept), page_bytes = read_file(page);
  // Two empty vectors would compare equal at the end and prove nothing.
  ASSERT_FALSE(kept_bytes.empty());

  // A display past the bound of a saved header: 2 bytes a value.
  std::string huge = R"(["keep",[0)";
  // Room for the whole text at once, so the loop does not copy it again and again as it grows. At
  // 66 MiB it holds over 34 million zeros.
  huge.reserve((std::size_t{66} << 20) + 16);
  while (huge.size() < (std::size_t{66} << 20)) huge += ",0";
  huge += "]]";
  struct Case {
    std::uint32_t op;
    std::vector<std::uint8_t> payload;
    std::string answer;  // the whole answer, or its start when it ends in "…"
  };
  const std::vector<Case> cases = {
      {79, text(R"(["keep",{"a":1,"a":2}])"), "The request could not be read: duplicate field `a` at line 1 column 18"},
      {79, text(R"(["keep",[{"b":{"a":1,"a":2}}]])"),
       "The request could not be read: duplicate field `a` at line 1 column 24"},
      {79, text("[\n \"keep\" ,\n {\"x\":{\"y\":1,\n\"y\":2}}\n]"),
       "The request could not be read: duplicate field `y` at line 4 column 3"},
      {79, text(R"({"name":"keep","display":{"a":1,"a":2}})"),
       "The request could not be read: duplicate field `a` at line 1 column 35"},
      {79, text(R"({"name":"keep","name":"keep"})"), "The request could not be read: duplicate field `name`…"},
      {79, text(R"(["keep",1,2])"), "The request could not be read: …"},
      {79, text(R"(["keep",{"a":1])"), "The request could not be read: …"},
      {79, text(R"({"name":"keep","display":{}} x)"), "The request could not be read: …"},
      {79, text(R"({"display":{"note":"good"}})"), "The request could not be read: missing field `name`…"},
      {79, text(R"({"name":7})"), "The request could not be read: invalid type: integer `7`…"},
      {79, text(huge), "The solve could not be saved: its settings would take …"},
      {96, {1, 2, 3}, "The request is too short."},
      {96, save_to({}, "page.plosolve"), "Give the whole path of the file."},
      {96, save_to({}, page + ".0123456789abcdef.part"),
       "The solve could not be saved: a file ending in .part is an unfinished save."},
  };
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(kSpot));
  for (int i = 0; i < 3; ++i) add_request(in, 72, 0, u32_bytes(0));
  for (const Case& c : cases) add_request(in, c.op, 0, c.payload);
  // Both files are opened after all the refusals, the page's at offset 3 behind its three leading
  // bytes.
  add_request(in, 80, 0, text(R"({"name":"keep"})"));
  add_request(in, 97, 0, in_file(page, 3));
  add_request(in, 78, 0, {});
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  // One set-up and three iterations come first, so cases[i] is answered by a[4 + i], and the last
  // three answers follow the cases.
  ASSERT_EQ(a.size(), 4 + cases.size() + 3);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Frame& f = a[4 + i];
    const std::string& want = cases[i].answer;
    EXPECT_EQ(f.code, -1) << i;
    // Where the rest of the message may vary, just its start is compared. The mark takes more than
    // one byte, so its size is measured and not assumed to be 1.
    if (want.ends_with("…"))
      EXPECT_EQ(f.text().rfind(want.substr(0, want.size() - std::string("…").size()), 0), 0u) << i << ": " << f.text();
    else
      EXPECT_EQ(f.text(), want) << i;
  }
  // Compared as a truth value, so a failure does not print the files' bytes.
  EXPECT_TRUE(read_file(kept) == kept_bytes);
  EXPECT_TRUE(read_file(page) == page_bytes);
  const std::size_t after = 4 + cases.size();
  ASSERT_EQ(a[after].code, 0) << a[after].text();
  EXPECT_EQ(a[after].text().rfind(R"({"display":{"note":"good"},)", 0), 0u) << a[after].text();
  // 1 is the count of the good file; the solve that the refused saves would have written stands at
  // 3.
  EXPECT_EQ(iteration_of(a[after]), 1u);
  ASSERT_EQ(a[after + 1].code, 0) << a[after + 1].text();
  EXPECT_EQ(iteration_of(a[after + 1]), 1u);
  EXPECT_NE(a[after + 2].text().find(R"("name":"keep")"), std::string::npos) << a[after + 2].text();
  // A part file would lie beside the file it is to replace, so both folders are searched.
  for (const std::string& folder : {dir.path, dir / "Quorvanta/Three-way"})
    for (const auto& e : std::filesystem::directory_iterator(folder))
      EXPECT_FALSE(e.path().filename().string().ends_with(".part")) << e.path();
}

// A display is kept as its text, never as a document: one of more values
// than a request's document may build is saved, listed and opened whole, in
// the object form and the array form, its keys sorted.
TEST(ThreeWayFiles, ALargeDisplayIsKeptAsItsText) {
  Scratch dir;
  Env preflop("QUORVANTA_PREFLOP_DIR", dir / "Quorvanta/Preflop");
  std::string zeros = "[0";
  // With the first zero this makes 1,100,001 values.
  for (int i = 0; i < 1'100'000; ++i) zeros += ",0";
  zeros += "]";
  // The raw string keeps the backslash, so the engine receives an escape and must write the letter
  // itself, the two bytes in `sorted`. The keys are sent in the wrong order on purpose.
  const std::string display = R"({"b":)" + zeros + R"(,"a":"\u00e9"})";
  const std::string sorted = "{\"a\":\"\xc3\xa9\",\"b\":" + zeros + "}";
  std::vector<std::uint8_t> in;
  add_request(in, 71, 0, text(kSpot));
  add_request(in, 79, 0, text(R"({"name":"object","display":)" + display + "}"));
  add_request(in, 79, 0, text("[\"array\",\n" + display + "\n]"));
  add_request(in, 78, 0, {});
  add_request(in, 80, 0, text(R"({"name":"array"})"));
  add_request(in, 79, 0, text("[7,\n" + display + "]"));  // a name that is not text, found where it stands
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), 6u);
  for (int i : {1, 2}) {
    // Failure messages are cut to 300 characters, as the answers run to over two million.
    ASSERT_EQ(a[i].code, 0) << a[i].text().substr(0, 300);
    EXPECT_EQ(a[i].text().rfind(R"({"bytes":)", 0), 0u);
    EXPECT_NE(a[i].text().find(R"("display":)" + sorted + R"(,"file":)"), std::string::npos);
  }
  ASSERT_EQ(a[3].code, 0);
  const std::string listing = a[3].text();
  std::size_t seen = 0;
  // Counts the display in the listing. Moving on by one after each find keeps the search from
  // finding the same place again.
  for (std::size_t at = 0; (at = listing.find(R"("display":)" + sorted + ",", at)) != std::string::npos; ++at) ++seen;
  EXPECT_EQ(seen, 2u);
  ASSERT_EQ(a[4].code, 0) << a[4].text().substr(0, 300);
  EXPECT_EQ(a[4].text().rfind(R"({"display":)" + sorted + R"(,"spot":{)", 0), 0u);
  // The 7 is the second character of the first line, so the position comes from the request's text
  // even with the huge display behind it.
  EXPECT_EQ(a[5].text(), "The request could not be read: invalid type: integer `7`, expected a string at line 1 column 2");
}

TEST(ThreeWayFiles, NamedSolvesComeBackWhole) {
  Scratch dir;
  // This folder is not called Preflop, and the solves are expected in Three-way inside it.
  Env preflop("QUORVANTA_PREFLOP_DIR", dir.path);
  std::vector<std::uint8_t> in;
  grown_solve(in);
  add_request(in, 74, 0, u32_bytes(0));                   // kGrown
  add_request(in, 73, 0, {});                             // +1
  add_request(in, 79, 0, text(R"({"name":"g"})"));        // +2
  add_request(in, 77, 0, {});                             // +3
  add_request(in, 80, 0, text(R"({"name":"g"})"));        // +4
  add_request(in, 74, 0, u32_bytes(0));                   // +5
  add_request(in, 73, 0, {});                             // +6
  // Saves the opened solve under a second name. Comparing the two files covers every byte of the
  // block, also what the status and strategy answers do not show.
  add_request(in, 79, 0, text(R"({"name":"h"})"));        // +7
  const EngineRun run = run_engine(in);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto a = frames(run.out);
  ASSERT_EQ(a.size(), kGrown + 8);
  ASSERT_EQ(a[kGrown + 4].code, 0) << a[kGrown + 4].text();
  EXPECT_EQ(a[kGrown + 5].bytes, a[kGrown].bytes);
  EXPECT_EQ(state_of(a[kGrown + 6]), state_of(a[kGrown + 1]));
  EXPECT_EQ(unsaved(read_file(dir / "Three-way/h.qv3w")), unsaved(read_file(dir / "Three-way/g.qv3w")));
}

TEST(ThreeWayFiles, ListingSkipsWhatIsNotASavedSolve) {
  Scratch dir;
  Env preflop("QUORVANTA_PREFLOP_DIR", dir.path);
  const std::string folder = dir / "Three-way";
  {
    std::vector<std::uint8_t> in;
    add_request(in, 71, 0, text(kSpot));
    add_request(in, 79, 0, text(R"({"name":"one"})"));
    add_request(in, 79, 0, text(R"({"name":"two"})"));
    const auto a = frames(run_engine(in).out);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(a[2].code, 0) << a[2].text();
  }
  // The right ending, but no block inside.
  write_file(folder + "/a.qv3w", std::vector<std::uint8_t>(64, 7));
  // This copy and the next hold a good block, so it is their names that keep them off the list: an
  // ending in capitals, and an ending with nothing before it.
  write_file(folder + "/b.QV3W", read_file(folder + "/one.qv3w"));
  write_file(folder + "/.qv3w", read_file(folder + "/one.qv3w"));
  ::mkdir((folder + "/c.qv3w").c_str(), 0755);
  ::mkfifo((folder + "/d.qv3w").c_str(), 0600);
  std::vector<std::uint8_t> in;
  add_request(in, 78, 0, {});
  // The folder and the pipe made above also end in .qv3w. The pipe has no writer, so a listing
  // that opened it and waited would not return.
  const auto a = frames(run_engine(in).out);
  ASSERT_EQ(a.size(), 1u);
  const std::string list = a[0].text();
  EXPECT_NE(list.find(R"("name":"one")"), std::string::npos) << list;
  EXPECT_NE(list.find(R"("name":"two")"), std::string::npos) << list;
  for (const char* absent : {R"("name":"a")", R"("name":"b")", R"("name":"")", R"("name":"c")", R"("name":"d")"})
    EXPECT_EQ(list.find(absent), std::string::npos) << absent;
}

// A private folder whose engine has ended is swept when the next engine
// starts.
TEST(ThreeWayFiles, FoldersOfEndedEnginesAreSwept) {
  Scratch dir;
  Env tmp("TMPDIR", dir.path);
  // The folder's name carries the number of the engine that made it. This one is above the highest
  // process number Linux gives out, so no running process can have it.
  const std::string stale = dir / "quorvanta-engine-99999999-abcdef";
  ::mkdir(stale.c_str(), 0700);
  write_file(stale + "/quorvanta-three-way-99999999.qv3w", {1, 2, 3});
  // Carries the test's own number, and that process is alive, so the sweep must leave this folder
  // in place.
  const std::string alive = dir / ("quorvanta-engine-" + std::to_string(::getpid()) + "-abcdef");
  ::mkdir(alive.c_str(), 0700);
  std::vector<std::uint8_t> in;
  add_request(in, 73, 0, {});
  const auto a = frames(run_engine(in).out);
  ASSERT_EQ(a.size(), 1u);
  struct stat info {};
  EXPECT_EQ(::stat(alive.c_str(), &info), 0);  // its process still runs
  // stat fails once the folder is gone, with the file that was in it.
  EXPECT_NE(::stat(stale.c_str(), &info), 0);
}

// An engine that stays up between requests, so a test can end it with
// SIGKILL in the middle of one.
class LiveEngine {
 public:
  LiveEngine() {
    // One pipe for each direction: the engine reads requests from `in` and writes answers to
    // `out`.
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    // The child puts the pipe ends in place of its standard input and output and becomes the
    // engine. If that fails it leaves by _exit, which does not run the test program's exit
    // handlers a second time.
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(QUORVANTA_ENGINE_PATH, "quorvanta-engine", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent has closed the two ends it does not use. If it kept the writing end of `out`, a
    // read after the engine's death would wait forever instead of seeing the end.
    to_ = in[1];
    from_ = out[0];
  }
  ~LiveEngine() {
    // Closing the requests comes before the wait: the engine sees the end of its input and can
    // leave, while the other order would have both sides wait for each other.
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    // Skipped after kill9, which has already waited for the process.
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Sends one request and does not wait for its answer, so several can be under way when the
  // engine is killed.
  void send(std::uint32_t op, const std::vector<std::uint8_t>& payload = {}) {
    std::vector<std::uint8_t> f;
    add_request(f, op, 0, payload);
    // A pipe may take less than it is offered, so the rest is sent in further rounds.
    for (std::size_t at = 0; at < f.size();) {
      const ssize_t n = ::write(to_, f.data() + at, f.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  Frame answer() {
    // A frame starts with an eight-byte code and a four-byte length, and the length's bytes
    // follow.
    std::uint8_t head[12];
    // Code -2 stands here for a stream that ended. It cannot be taken for a progress note, as send
    // uses id 0 and asks for none.
    if (!read_exactly(head, 12)) return Frame{-2, {}};
    Frame f{};
    std::uint32_t n = 0;
    std::memcpy(&f.code, head, 8);
    std::memcpy(&n, head + 8, 4);
    f.bytes.resize(n);
    if (!read_exactly(f.bytes.data(), n)) return Frame{-2, {}};
    return f;
  }
  // Reads the next answer in the stream, so it fits the request only if all earlier answers have
  // been read.
  Frame ask(std::uint32_t op, const std::vector<std::uint8_t>& payload = {}) {
    send(op, payload);
    return answer();
  }
  // SIGKILL, and waits until the process is gone.
  void kill9() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The number is kept because the dead engine's folder and scratch file are named after it.
    killed_ = pid_;
    pid_ = -1;
  }
  pid_t killed() const { return killed_; }
  // Whether an answer has begun to arrive, without waiting for one.
  bool answering() const {
    // With a timeout of 0 this returns at once. A closed stream counts as ready too, so a loop
    // that waits for an answer also ends if the engine dies.
    pollfd p{from_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  bool read_exactly(std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      // One read may bring less than a whole frame. Zero means that the other side has closed,
      // which makes the frame incomplete.
      const ssize_t r = ::read(from_, p, n);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  // -1 means no process or no open end, and the destructor leaves those alone.
  pid_t pid_ = -1;
  pid_t killed_ = -1;
  int to_ = -1, from_ = -1;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// __has_feature stands in an #if of its own because a preprocessor without it could not parse the
// call, even behind a failed defined().
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif


// SIGKILL while the page's file, a named solve and the snapshot are being
// replaced: each earlier file still opens whole, with its old iteration or
// (when the save had finished) the new one. Full ranges make the saves long
// enough to be cut; sanitized trees use the small spot.
TEST(ThreeWayFiles, KilledWhileSavingLeavesThePreviousFilesWhole) {
  Scratch dir;
  Env tmp("TMPDIR", dir.path);
  Env preflop("QUORVANTA_PREFLOP_DIR", dir / "Preflop");
  const std::string spot = kSanitized ? kSpot
                                      : R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1000,"ranges":["","",""]})";
  const std::string file = dir / "page.plosolve";
  // Number of files found with their old iteration. It depends on timing, so it is printed and not
  // checked.
  int cut = 0;
  for (const int delay_ms : {60}) {
    std::string scratch, dead_folder;
    {
      LiveEngine e;
      ASSERT_EQ(e.ask(71, text(spot)).code, 0);
      ASSERT_EQ(e.ask(72, u32_bytes(0)).code, 0);
      // This save and the two after it are waited for, so each of the three files exists whole at
      // iteration 1 before it is put at risk.
      ASSERT_EQ(e.ask(96, save_to({9, 9}, file)).code, 0);
      ASSERT_EQ(e.ask(79, text(R"({"name":"kept"})")).code, 0);
      ASSERT_EQ(e.ask(84).code, 0);
      // Moves the solve to iteration 2, which tells a finished replacement from the file it
      // replaced.
      ASSERT_EQ(e.ask(72, u32_bytes(0)).code, 0);
      // Three saves are queued without reading an answer. The kill can fall in any of them or
      // after the last.
      e.send(96, save_to({9, 9}, file));
      e.send(79, text(R"({"name":"kept"})"));
      e.send(84);
      ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
      e.kill9();
      // The next engine sweeps the dead one's private folder: keep its
      // scratch file aside as it was left.
      const std::string prefix = "quorvanta-engine-" + std::to_string(e.killed()) + "-";
      DIR* d = ::opendir(dir.path.c_str());
      ASSERT_NE(d, nullptr);
      while (const dirent* x = ::readdir(d))
        if (std::string(x->d_name).rfind(prefix, 0) == 0) {
          const std::string left =
              dir / (std::string(x->d_name) + "/quorvanta-three-way-" + std::to_string(e.killed()) + ".qv3w");
          scratch = dir / "scratch-left.qv3w";
          // The copy must be made before `check` starts, because that engine removes the folder on
          // starting.
          write_file(scratch, read_file(left));
          dead_folder = dir / x->d_name;
        }
      ::closedir(d);
    }
    // Makes sure that the dead engine's folder was found; without it the loop below would open a
    // path that is empty.
    ASSERT_FALSE(scratch.empty());
    LiveEngine check;
    // The page's file has two leading bytes, hence offset 2, while the snapshot begins with its
    // block.
    for (const auto& [payload, op] : {std::pair{in_file(file, 2), 97u}, std::pair{text(R"({"name":"kept"})"), 80u},
                                      std::pair{in_file(scratch, 0), 97u}}) {
      const Frame f = check.ask(op, payload);
      ASSERT_EQ(f.code, 0) << delay_ms << " ms: " << f.text();
      // Request 80 returns the status inside its own answer; after an open by path the status is
      // asked for separately.
      const std::uint64_t it = iteration_of(op == 80 ? f : check.ask(73));
      EXPECT_TRUE(it == 1 || it == 2) << f.text();
      cut += it == 1;
    }
    struct stat info {};
    // Starting `check` has swept the folder of the killed engine.
    EXPECT_NE(::stat(dead_folder.c_str(), &info), 0) << "not swept: " << dead_folder;
  }
  std::printf("saves cut by SIGKILL: %d of 3\n", cut);
}

// The tagged part files in `folder`.
std::vector<std::string> parts_in(const std::string& folder) {
  std::vector<std::string> names;
  // With an error code, a folder that does not exist yet gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (platform::is_part_file_name(e.path().filename().string())) names.push_back(e.path().filename());
  return names;
}

// SIGKILL while a save to the page's path or by name writes its part file:
// the part file goes when the next engine starts, before any save into its
// folder, and the file it would have replaced stays whole.
TEST(ThreeWayFiles, AKilledSavesPartFileGoesAtTheNextStart) {
  Scratch dir;
  Env tmp("TMPDIR", dir.path);
  Env preflop("QUORVANTA_PREFLOP_DIR", dir / "Quorvanta/Preflop");
  const std::string spot = kSanitized ? kSpot
                                      : R"({"players":3,"board":"Jh Td 4c","pot":900,"stack":1000,"ranges":["","",""]})";
  const std::string page = dir / "page.plosolve";
  const std::string named_folder = dir / "Quorvanta/Three-way";
  struct Case {
    std::uint32_t op;
    std::vector<std::uint8_t> payload;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {96, save_to({9, 9}, page), dir.path},
      {79, text(R"({"name":"keep"})"), named_folder},
  };
  // Cases in which a part file was really caught on disk; the end of the test depends on it.
  int caught = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    // Whether the kill falls inside a save is a matter of timing, so each case gets up to three
    // tries with a new engine.
    for (int attempt = 0; attempt < 3; ++attempt) {
      bool seen = false;
      {
        LiveEngine e;
        ASSERT_EQ(e.ask(71, text(spot)).code, 0);
        ASSERT_EQ(e.ask(72, u32_bytes(0)).code, 0);
        // The first save is completed, so there is a good file to lose when the second is cut.
        ASSERT_EQ(e.ask(c.op, c.payload).code, 0);
        e.send(c.op, c.payload);
        // Watches the folder until a part file shows or the answer arrives, which means that the
        // save is over.
        while (!seen && !e.answering()) {
          seen = !parts_in(c.folder).empty();
          // A short pause of 0.2 ms, so that the loop does not keep a core busy which the save
          // could use.
          if (!seen) ::usleep(200);
        }
        // The save ended unseen. Its answer is read, the engine is shut down on leaving the block,
        // and the next attempt starts.
        if (!seen) {
          (void)e.answer();
          continue;
        }
        e.kill9();
      }
      // A save that renamed its file between the look and the kill is done.
      if (parts_in(c.folder).empty()) continue;
      ASSERT_EQ(parts_in(c.folder).size(), 1u);
      LiveEngine next;
      // The answer proves that the engine has finished starting, so the folder can be looked at
      // without a race. The listing itself saves nothing, so the part file cannot have gone
      // because of a later save.
      const Frame listing = next.ask(78);
      ASSERT_EQ(listing.code, 0) << listing.text();
      EXPECT_TRUE(parts_in(c.folder).empty());
      // The file may hold the first save or a finished second one, so it is only required to open.
      // The page's block begins behind its two leading bytes.
      const Frame opened = c.op == 96 ? next.ask(97, in_file(page, 2)) : next.ask(80, text(R"({"name":"keep"})"));
      EXPECT_EQ(opened.code, 0) << opened.text();
      ++caught;
      break;
    }
  }
  // If a case was not caught, nothing was proved about it, so the test reports itself skipped
  // rather than passed.
  if (caught < static_cast<int>(cases.size())) GTEST_SKIP() << "the saves ended before their part files were seen";
}

}  // namespace
}  // namespace engine::testing
