// The folder of saved preflop solves and the operations that save, open,
// delete, warm-start and read them, through the real engine program with a
// scratch home, configuration and documents folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/json.h"
#include "engine_process.h"
#include "host/saved_folder.h"
#include "preflop/multi/solver.h"
#include "preflop/saved/header.h"
#include "preflop/saved/solve_file.h"

namespace engine::testing {
namespace {

namespace fs = std::filesystem;
namespace json = plo::json;

// The two spots differ in stack alone, 1000 against 2000. That one difference is enough for
// WarmStart to see a save of one refused for the other. The four boards and forty deals are small
// counts, and tests run these spots through several engines each.
const std::string kSpot =
    R"({"stack":1000,"raises":[100],"maxRaises":2,"boards":4,"deals":40,)"
    R"("postflop":{"maxRaises":1,"grain":"coarse"}})";
const std::string kOtherSpot =
    R"({"stack":2000,"raises":[100],"maxRaises":2,"boards":4,"deals":40,)"
    R"("postflop":{"maxRaises":1,"grain":"coarse"}})";

// A timed slice of 0 ms: one iteration.
const std::string kSlice(4, '\0');

// Starts one engine, feeds it the whole list of requests at once and returns its answers in
// request order, so a[i] below belongs to request i. A set-up solve lives only as long as that
// engine; what a later run sees must have come through the disk or the environment. A refused
// request comes back as a frame with code -1 and does not change the exit code, which is why
// refusals are tested on the frames.
std::vector<Frame> run(const std::vector<std::pair<std::uint32_t, std::string>>& requests) {
  std::vector<std::uint8_t> input;
  // The requests, as the answers below show them: 41 sets up a spot, 42 solves a slice, 43 gives
  // the status, 47 drops the solve, 48 lists the folder, 49 saves, 50 opens, 51 deletes, 52
  // chooses the folder, 55 warm-starts and 56 reads a range of bytes.
  for (const auto& [op, payload] : requests) add_request(input, op, 0, text(payload));
  const EngineRun r = run_engine(input);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Frame> out = frames(r.out);
  // One answer for each request is what makes indexing by request position valid. It is an EXPECT
  // because an ASSERT returns without a value, which a function that returns a vector cannot do.
  EXPECT_EQ(out.size(), requests.size());
  return out;
}

std::string named(const std::string& name) { return R"({"name":")" + name + R"("})"; }

// The member `key` of an object; a null value (and a failure) when absent.
const json::Value& member(const json::Value& v, std::string_view key) {
  // Static, so that the reference returned for a missing key outlives the call and the test can go
  // on to report its other failures.
  static const json::Value absent;
  for (const json::Member& m : v.members)
    if (m.key == key) return m.value;
  // The returned reference otherwise points into the object passed in. A temporary such as
  // parsed(a[8]) lives to the end of its statement, so one-line checks may use it, while a value
  // looked at over several lines is first kept in a local.
  ADD_FAILURE() << "no member " << key;
  return absent;
}

// An answer that is not JSON, such as a refusal's plain sentence, records a failure with its text
// and becomes an empty value, so later member lookups fail one by one instead of ending the
// program.
json::Value parsed(const Frame& f) {
  plo::Result<json::Value> v = json::parse(f.text());
  EXPECT_TRUE(v.ok()) << f.text();
  return v ? std::move(v).value() : json::Value{};
}

// A file that cannot be opened reads as an empty string, so a test that compares bytes before and
// after checks first that it did read something.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content, byte for byte. The folder must exist already, since an output stream
// does not create one; tests that plant files before the first save make the folder themselves.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A scratch home with its own configuration and documents folders; the
// variables the engine reads are set for every engine these tests start.
class SavedSolves : public ::testing::Test {
 protected:
  // Gives each test its own root, so that saves, the remembered folder and planted files of one
  // test cannot show up in another.
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "qvfolder-XXXXXX").string();
    // mkdtemp fills in the six X's within the buffer it is given and makes the folder, so it needs
    // the writable t.data() and not a constant string.
    root_ = ::mkdtemp(t.data());
    home = (root_ / "home").string();
    config = (root_ / "config").string();
    documents = (root_ / "docs").string();
    // Only the home folder is made. The configuration and documents folders stay absent, so a test
    // can tell whether the engine created them: the first test relies on the documents folder
    // still missing after a listing and a refused save.
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    ::unsetenv("QUORVANTA_PREFLOP_DIR");
  }
  // Several tests set the folder variable themselves, and a failed ASSERT leaves the test body
  // early, so it is cleared here as well as in SetUp. It would otherwise win over the folder the
  // next test expects.
  void TearDown() override {
    ::unsetenv("QUORVANTA_PREFLOP_DIR");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }
  std::string scratch(const std::string& name) const { return (root_ / name).string(); }
  // Where saves go when neither the folder variable nor a remembered choice says otherwise:
  // XDG_DOCUMENTS_DIR as set above, plus the engine's own two levels.
  std::string default_folder() const { return documents + "/Quorvanta/Preflop"; }

  fs::path root_;
  std::string home, config, documents;
};

TEST_F(SavedSolves, SaveListOpenRemove) {
  // Saving without a solve makes nothing, not even the folder.
  const auto none = run({{48, ""}, {49, named("x")}});
  EXPECT_EQ(none[0].text(), R"({"folder":")" + default_folder() + R"(","solves":[]})");
  EXPECT_EQ(none[1].text(), "No preflop solve is set up.");
  EXPECT_FALSE(fs::exists(default_folder()));
  EXPECT_FALSE(fs::exists(documents));

  // One engine goes through the whole life of a save: two slices, save (a[4]), drop the solve
  // (a[6]), open (a[7]), one more slice (a[9]), delete (a[10]), then open and delete again in
  // vain. The drop before opening matters: without it the status in a[8] could come from the solve
  // still in memory instead of the file.
  const auto a = run({{41, kSpot},
                      {42, kSlice},
                      {42, kSlice},
                      {43, ""},
                      {49, named("  My/Solve: 3?.  ")},
                      {48, ""},
                      {47, ""},
                      {50, named("MySolve 3")},
                      {43, ""},
                      {42, kSlice},
                      {51, named("MySolve 3")},
                      {48, ""},
                      {50, named("MySolve 3")},
                      {43, ""},
                      {51, named("MySolve 3")}});
  // Requests 12 to 14 are left out because they must be refused: the file is gone by then. This is
  // an ASSERT since the parsing below needs JSON answers.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) ASSERT_EQ(a[static_cast<std::size_t>(i)].code, 0) << i << a[i].text();
  const json::Value before = parsed(a[3]);
  const json::Value saved = parsed(a[4]);
  // The name asked for was "  My/Solve: 3?.  ". The outer spaces, the slash, colon and question
  // mark, and then the closing dot go, which leaves "MySolve 3". Later requests use that cleaned
  // name.
  const std::string file = default_folder() + "/MySolve 3.qvpf";
  EXPECT_EQ(member(saved, "name").text, "MySolve 3");
  EXPECT_EQ(member(saved, "file").text, file);
  EXPECT_EQ(member(saved, "iteration").text, "2");
  EXPECT_EQ(member(saved, "shape").text.size(), 16u);
  EXPECT_EQ(member(member(saved, "spot"), "stack").text, "1000");
  // Keys in byte order.
  std::vector<std::string> keys;
  for (const json::Member& m : saved.members) keys.push_back(m.key);
  // The exact list also catches a key that is added or dropped, which the single lookups above
  // would miss.
  EXPECT_EQ(keys, (std::vector<std::string>{"bytes", "deals", "file", "iteration", "name", "saved", "seconds",
                                            "shape", "spot", "warm"}));
  // The listing shows it once, under the file's stem.
  const json::Value listed = parsed(a[5]);
  ASSERT_EQ(member(listed, "solves").items.size(), 1u);
  EXPECT_EQ(member(member(listed, "solves").items[0], "name").text, "MySolve 3");
  EXPECT_EQ(member(member(listed, "solves").items[0], "bytes").text, member(saved, "bytes").text);
  EXPECT_GT(member(saved, "bytes").number, 82160);
  // Opened: the saved iteration and seconds, then later iterations go on from them.
  const json::Value opened = parsed(a[7]);
  EXPECT_EQ(member(member(opened, "status"), "iteration").text, "2");
  // Exact equality holds because nothing was solved between the status in a[3] and the save, so
  // the seconds must come through the file unchanged. After the extra slice they may only be equal
  // or larger.
  EXPECT_EQ(member(member(opened, "status"), "seconds").number, member(before, "seconds").number);
  EXPECT_EQ(member(member(opened, "spot"), "stack").text, "1000");
  EXPECT_EQ(member(parsed(a[8]), "iteration").text, "2");
  EXPECT_EQ(member(parsed(a[9]), "iteration").text, "3");
  EXPECT_GE(member(parsed(a[9]), "seconds").number, member(before, "seconds").number);
  // Removed: the listing is empty and opening fails, leaving no solve.
  EXPECT_EQ(member(parsed(a[11]), "solves").items.size(), 0u);
  EXPECT_EQ(a[12].code, -1);
  EXPECT_EQ(a[12].text(), "The saved solve could not be opened: No such file or directory");
  // The solve opened in a[7] was still in memory before this. The failed opening in a[12]
  // discarded it, so a failed open does not fall back to the earlier solve.
  EXPECT_EQ(a[13].text(), "No preflop solve is set up.");
  EXPECT_EQ(a[14].text(), "The saved solve could not be deleted: No such file or directory");
  // The save left no temporary beside it.
  EXPECT_TRUE(fs::is_empty(default_folder()));
}

TEST_F(SavedSolves, ThreePlayerSolveSavesOpensAndWarms) {
  const std::string three =
      R"({"players":3,"stack":100,"bigBlind":100,"smallBlind":10,"postflop":{"enabled":false},)"
      R"("boards":8,"deals":50})";
  // The first ten requests repeat the round trip for three players. Then come a warm start from
  // the same spot (a[11]), a heads-up solve saved as "two", a heads-up spot trying "three"
  // (a[15]), a three-player spot trying "two" (a[17]), and the opening of "two" while a
  // three-player spot is set up.
  const auto a = run({{41, three},
                      {42, kSlice},
                      {42, kSlice},
                      {43, ""},
                      {49, named("three")},
                      {48, ""},
                      {47, ""},
                      {50, named("three")},
                      {43, ""},
                      {42, kSlice},
                      {41, three},
                      {55, named("three")},
                      {43, ""},
                      {41, kSpot},
                      {49, named("two")},
                      {55, named("three")},
                      {41, three},
                      {55, named("two")},
                      {50, named("two")},
                      {43, ""}});
  // Numbers 15 and 17 are missing from the list because they are the two warm starts across player
  // counts, which are refused and checked by their words below.
  for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19})
    ASSERT_EQ(a[i].code, 0) << i << " " << a[i].text();
  const json::Value before = parsed(a[3]);
  const json::Value saved = parsed(a[4]);
  EXPECT_EQ(member(saved, "iteration").text, "2");
  EXPECT_EQ(member(member(saved, "spot"), "players").text, "3");
  EXPECT_EQ(member(saved, "shape").text.size(), 16u);
  const json::Value listed = parsed(a[5]);
  ASSERT_EQ(member(listed, "solves").items.size(), 1u);
  EXPECT_EQ(member(member(listed, "solves").items[0], "name").text, "three");
  // Every preflop save ends with its book.
  const std::string bytes = read_file(default_folder() + "/three.qvpf");
  // The tail check subtracts 8 from the size, so a file too short for the closing length and tag
  // has to stop the test here.
  ASSERT_GT(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(bytes.size() - 8), "QVPFBOOK");
  EXPECT_EQ(std::to_string(bytes.size()), member(saved, "bytes").text);

  // Opened: the saved counts, seconds and seat values, and it goes on solving.
  const json::Value opened = parsed(a[7]);
  EXPECT_EQ(member(member(opened, "spot"), "players").text, "3");
  EXPECT_EQ(member(member(opened, "status"), "iteration").text, "2");
  // The whole status text is compared, not just the count, so each figure in it must be printed
  // exactly as it was before the save.
  EXPECT_EQ(a[8].text(), a[3].text());
  EXPECT_EQ(member(parsed(a[8]), "seconds").number, member(before, "seconds").number);
  EXPECT_EQ(member(parsed(a[9]), "iteration").text, "3");

  // A fresh three-player solve starts from it; a heads-up one cannot, nor
  // the other way round.
  EXPECT_EQ(a[11].text(), R"({"warm":2})");
  // Warm and iteration are separate counts: the solve remembers that it started from 2 saved
  // iterations, yet has made 0 of its own.
  EXPECT_EQ(member(parsed(a[12]), "warm").text, "2");
  EXPECT_EQ(member(parsed(a[12]), "iteration").text, "0");
  EXPECT_EQ(a[15].text(), "That solve has more players, so this spot cannot start from it.");
  EXPECT_EQ(a[17].text(), "That solve is heads-up, so this spot cannot start from it.");
  // Opening the heads-up save replaces the three-player solve.
  EXPECT_EQ(member(member(parsed(a[18]), "spot"), "stack").text, "1000");
  // One value for each seat: the status of the heads-up solve has two, so nothing of the
  // three-player solve is left in it.
  EXPECT_EQ(member(parsed(a[19]), "value").items.size(), 2u);
}

// A saved count at the top of what a solve counts opens, and a slice then
// refuses instead of counting on: the count used to wrap to 0 and take the
// iteration weights and the settling figures with it.
TEST_F(SavedSolves, ACountAtItsTopIsNotSolvedFurther) {
  const std::string three =
      R"({"players":3,"stack":100,"bigBlind":100,"smallBlind":10,"postflop":{"enabled":false},)"
      R"("boards":8,"deals":50})";
  // Runs once for a heads-up save and once for a three-player one, whose settings and tables
  // differ. The second pass saves over the file of the first, under the same name.
  for (const std::string& spot : {kSpot, three}) {
    const auto made = run({{41, spot}, {42, kSlice}, {42, kSlice}, {49, named("top")}});
    ASSERT_EQ(made[3].code, 0) << made[3].text();
    const std::string file = default_folder() + "/top.qvpf";
    const std::string bytes = read_file(file);
    std::uint32_t h = 0;
    // A save starts with an 8-byte tag, then a 4-byte header length at offset 8, then the JSON
    // header from offset 12, then the tables. The length is copied in the machine's own byte
    // order, both here and when it is written back.
    std::memcpy(&h, bytes.data() + 8, 4);
    std::string header = bytes.substr(12, h);
    const std::string from = R"("iteration":2,)";
    const std::size_t at = header.find(from);
    ASSERT_NE(at, std::string::npos) << header;
    // 4294967294 is 2^32 - 2. The text grows from 14 to 23 characters, so the header gets 9 bytes
    // longer and its stored length must be rewritten too; with the old length the reader would cut
    // the JSON short and take its end for table bytes.
    header.replace(at, from.size(), R"("iteration":4294967294,)");
    const std::uint32_t n = static_cast<std::uint32_t>(header.size());
    // Tag, new length, new header, then everything that followed the old header, from 12 + h on,
    // copied unchanged.
    write_file(file, bytes.substr(0, 8) + std::string(reinterpret_cast<const char*>(&n), 4) + header +
                         bytes.substr(12 + h));

    const auto a = run({{50, named("top")}, {42, kSlice}, {42, kSlice}, {43, ""}});
    ASSERT_EQ(a[0].code, 0) << a[0].text();
    // Two slices are tried, so a first refusal that still moved the count would show in the second
    // answer, which quotes it, or in the status below.
    for (std::size_t i : {1, 2}) {
      EXPECT_EQ(a[i].code, -1) << a[i].text();
      EXPECT_EQ(a[i].text(),
                "This solve has made 4,294,967,294 iterations, the most a solve can count, so it cannot be solved "
                "further.");
    }
    EXPECT_EQ(member(parsed(a[3]), "iteration").text, "4294967294");
  }
}

// A flop table named in a saved header is a path from a file: the engine
// opens only the one the request names (the desktop program holds that to
// what the player chose), and refuses any other before looking at it, in the
// same words whatever lies there.
TEST_F(SavedSolves, AFlopTableInASavedHeaderIsReadOnlyWhenChosen) {
  // This spot differs from kSpot in its grain, "equity" instead of "coarse". With that grain the
  // named table is really read on opening, as the refusals of chosen tables below show.
  const std::string equity =
      R"({"stack":1000,"raises":[100],"maxRaises":2,"boards":4,"deals":40,)"
      R"("postflop":{"maxRaises":1,"grain":"equity"}})";
  fs::create_directories(scratch("a folder"));
  write_file(scratch("notes.txt"), "not a table");
  const std::string file = default_folder() + "/t.qvpf";
  // The header of the solve saved from `spot`, naming `table`.
  const auto saved_naming = [&](const std::string& spot, const std::string& table) {
    const auto made = run({{41, spot}, {49, named("t")}});
    ASSERT_EQ(made[1].code, 0) << made[1].text();
    const std::string bytes = read_file(file);
    std::uint32_t h = 0;
    std::memcpy(&h, bytes.data() + 8, 4);
    std::string header = bytes.substr(12, h);
    const std::string from = R"("flopTable":null)";
    const std::size_t at = header.find(from);
    ASSERT_NE(at, std::string::npos) << header;
    header.replace(at, from.size(), R"("flopTable":")" + table + "\"");
    const std::uint32_t n = static_cast<std::uint32_t>(header.size());
    write_file(file, bytes.substr(0, 8) + std::string(reinterpret_cast<const char*>(&n), 4) + header +
                         bytes.substr(12 + h));
  };
  const auto choosing = [](const std::string& table) { return R"({"name":"t","flopTable":")" + table + "\"}"; };
  // The full refusal. It depends on nothing but the path, so a text file, a missing file, a folder
  // and a device must all give the same sentence.
  const auto not_chosen = [](const std::string& table) {
    return "The saved solve could not be opened: This solve reads the flop table " + table +
           ", which was not chosen here. Choose that file to open the solve.";
  };
  // Paths that would answer differently if touched: a file that is no table, one that is missing,
  // a folder, and two system files. /dev/zero has no end, so reading it until the end would never
  // finish.
  const std::string tables[] = {scratch("notes.txt"), scratch("missing.qvft"), scratch("a folder"),
                                "/proc/self/mem", "/dev/zero"};
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    saved_naming(equity, table);
    // Opened with no table named, with a different one named, and with the very one in the header.
    // The first two must be refused alike; naming some table is not enough.
    const auto a = run({{50, named("t")}, {50, choosing(scratch("another.qvft"))}, {50, choosing(table)}});
    EXPECT_EQ(a[0].text(), not_chosen(table));
    EXPECT_EQ(a[1].text(), not_chosen(table));
    // Chosen, it is read, and its own refusal is the player's to see.
    EXPECT_EQ(a[2].code, -1);
    // Only the difference from the first refusal is checked, because the reason now depends on
    // what lies at the path.
    EXPECT_NE(a[2].text(), not_chosen(table));
  }
  // A header that names a table opens once that table is chosen.
  saved_naming(kSpot, scratch("notes.txt"));
  const auto b = run({{50, named("t")}, {50, choosing(scratch("notes.txt"))},
                      {50, R"({"name":"t","flopTable":7})"}});
  EXPECT_EQ(b[0].text(), not_chosen(scratch("notes.txt")));
  ASSERT_EQ(b[1].code, 0) << b[1].text();
  EXPECT_EQ(member(member(member(parsed(b[1]), "spot"), "postflop"), "flopTable").text, scratch("notes.txt"));
  // rfind with position 0 looks for a match at the start only, so this compares the beginning of
  // the answer and leaves its end open.
  EXPECT_EQ(b[2].text().rfind("The request could not be read: invalid type: integer `7`", 0), 0u) << b[2].text();
}

TEST_F(SavedSolves, NameRefusalsAndDamagedFiles) {
  // No save has run yet in this test, so the folder has to be made by hand before files are
  // planted in it.
  fs::create_directories(default_folder());
  // Five bytes are fewer than the 8-byte tag, so reading runs out of data. The next file is long
  // enough but starts with another tag, so it gets the sentence about the version instead.
  write_file(default_folder() + "/five.qvpf", "QVPF0");
  write_file(default_folder() + "/other.qvpf", std::string("QVPX0001") + std::string(64, '\0'));
  const std::string long_name(80, 'x');
  std::string wide;  // 80 characters of four bytes: more than a file name may hold
  // 80 characters pass the limit on characters, but 80 times 4 is 320 bytes, and Linux file
  // systems commonly stop at 255 bytes a name. The refusal therefore comes from the system and not
  // from the name rule.
  for (int i = 0; i < 80; ++i) wide += "\xF0\x9F\x82\xA1";
  // The spot is set up again after each failed opening, because such an opening leaves no solve,
  // and the saves after it need one to get as far as their names. The escapes in the third request
  // decode to two control characters, which are dropped, so that name ends up as empty as " .. "
  // does.
  const auto a = run({{41, kSpot},
                      {49, named(" .. ")},
                      {49, named("\\u0001\\u0002")},
                      {49, R"({"nom":"x"})"},
                      {49, "[\"a\",1]"},
                      {50, named("five")},
                      {43, ""},
                      {41, kSpot},
                      {50, named("other")},
                      {41, kSpot},
                      {49, named(wide)},
                      {49, named(long_name + "yyy")}});
  EXPECT_EQ(a[1].text(), "Give the solve a name.");
  EXPECT_EQ(a[2].text(), "Give the solve a name.");
  EXPECT_EQ(a[3].text(), "The request could not be read: missing field `name` at line 1 column 11");
  EXPECT_EQ(a[4].text(),
            "The request could not be read: invalid length 2, expected struct Named with 1 element at line 1 column 7");
  EXPECT_EQ(a[5].text(), "The saved solve could not be opened: failed to fill whole buffer");
  EXPECT_EQ(a[6].text(), "No preflop solve is set up.");
  EXPECT_EQ(a[8].text(),
            "The saved solve could not be opened: This is not a preflop solve saved by this version of Quorvanta.");
  EXPECT_EQ(a[10].text(), "The solve could not be saved: File name too long");
  ASSERT_EQ(a[11].code, 0) << a[11].text();
  // 83 characters were asked for and the save succeeded under the first 80: a long name is cut,
  // not refused.
  EXPECT_TRUE(fs::exists(default_folder() + "/" + long_name + ".qvpf"));
}

// A refused save never touches the file it would replace: each malformed
// request naming a good saved solve leaves it byte for byte as it was, with
// no part file beside it, and it still opens.
TEST_F(SavedSolves, ARefusedSaveLeavesTheSavedFileAsItWas) {
  const std::string file = default_folder() + "/keep.qvpf";
  ASSERT_EQ(run({{41, kSpot}, {42, kSlice}, {49, named("keep")}})[2].code, 0);
  const std::string kept = read_file(file);
  // read_file gives an empty string for a missing file, and two empty strings would pass the
  // comparison at the end.
  ASSERT_FALSE(kept.empty());
  struct Case {
    std::string payload;
    std::string answer;  // its start
  };
  // The payloads that can be read at all mean "keep", so a lenient reader would save over the good
  // file. The third puts its duplicate inside a field the request does not use, which shows that
  // unknown parts are checked as well.
  const std::vector<Case> cases = {
      {R"(["keep",1])", "The request could not be read: invalid length 2"},
      {R"({"name":"keep","name":"keep"})", "The request could not be read: duplicate field `name`"},
      {R"({"name":"keep","x":{"a":1,"a":2}})", "The request could not be read: duplicate field `a`"},
      {R"({"name":"keep"} x)", "The request could not be read: "},
      {R"({"name":["keep"]})", "The request could not be read: invalid type: sequence"},
      {R"({"name":"keep")", "The request could not be read: "},
      {"", "The request could not be read: "},
  };
  // Two slices here against one in the saved file: had any refused request saved after all, the
  // file would hold another iteration count and the byte comparison would show it.
  std::vector<std::pair<std::uint32_t, std::string>> requests = {{41, kSpot}, {42, kSlice}, {42, kSlice}};
  for (const Case& c : cases) requests.emplace_back(49, c.payload);
  requests.emplace_back(50, named("keep"));
  const auto a = run(requests);
  ASSERT_EQ(a.size(), requests.size());
  // The first three answers belong to the set-up and the two slices, so case i is answered in a[3
  // + i].
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(a[3 + i].code, -1) << cases[i].payload;
    EXPECT_EQ(a[3 + i].text().rfind(cases[i].answer, 0), 0u) << cases[i].payload << ": " << a[3 + i].text();
  }
  // Compared inside EXPECT_TRUE so that a failure does not print two whole binary files.
  EXPECT_TRUE(read_file(file) == kept);
  EXPECT_EQ(a.back().code, 0) << a.back().text();
  // An unfinished save would show as a file ending in ".part" next to the real one.
  for (const auto& e : fs::directory_iterator(default_folder()))
    EXPECT_FALSE(e.path().filename().string().ends_with(".part")) << e.path();
}

TEST_F(SavedSolves, ReadPartServesRangesOfTheFile) {
  const auto saved = run({{41, kSpot}, {42, kSlice}, {49, named("r")}});
  ASSERT_EQ(saved[2].code, 0) << saved[2].text();
  const std::string path = default_folder() + "/r.qvpf";
  const std::string bytes = read_file(path);
  const std::uint64_t size = bytes.size();
  // The range takes in "from" and leaves out "to": part(3, 40) is 37 bytes, from offset 3 up to
  // 39.
  auto part = [](std::uint64_t from, std::uint64_t to) {
    return R"({"name":"r","from":)" + std::to_string(from) + R"(,"to":)" + std::to_string(to) + "}";
  };
  const std::string too_much = "Ask for at most 256 MB of a saved solve at a time.";
  struct Case {
    std::string payload;
    std::int64_t code;
    std::string answer;
  };
  // 268435456 is 256 times 1024 times 1024. The limit is on the length asked for, not on where the
  // range ends or how much the file holds: 10 to 10 + 268435456 passes, and one byte more from 0
  // is refused even for this small file. A backward range such as 9 to 8 gets the same refusal.
  // Ranges past the end are cut to the file, and give nothing when they start there.
  const std::vector<Case> cases = {
      {part(0, 0), 0, ""},
      {part(5, 5), 0, ""},
      {part(0, 268435456), 0, bytes},
      {part(10, 10 + 268435456), 0, bytes.substr(10)},
      {part(0, 268435457), -1, too_much},
      {part(9, 8), -1, too_much},
      {part(size - 16, size), 0, bytes.substr(size - 16)},
      {part(size, size + 100), 0, ""},
      {part(size + 1000, size + 2000), 0, ""},
      {part(3, 40), 0, bytes.substr(3, 37)},
      {R"({"name":"r","from":1})", -1, "The request could not be read: missing field `to` at line 1 column 21"},
      {R"({"from":1,"to":2})", -1, "The request could not be read: missing field `name` at line 1 column 17"},
      {R"({"name":"gone","from":1,"to":2})", -1, "The saved solve could not be read: No such file or directory"},
  };
  std::vector<std::pair<std::uint32_t, std::string>> requests;
  // No spot is set up in this engine, so ranges are served straight from the file without an open
  // solve.
  for (const Case& c : cases) requests.emplace_back(56, c.payload);
  const auto a = run(requests);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(a[i].code, cases[i].code) << cases[i].payload;
    // The bytes stay out of the failure message; only the payload and the size of the answer are
    // shown.
    EXPECT_TRUE(a[i].text() == cases[i].answer) << cases[i].payload << " gave " << a[i].bytes.size() << " bytes";
  }
  // The book's length and tag close the file.
  EXPECT_EQ(bytes.substr(size - 8), "QVPFBOOK");
  std::uint64_t book = 0;
  // The last 16 bytes are an 8-byte length followed by the 8-letter tag. A length as large as the
  // file or larger could not lie inside it.
  std::memcpy(&book, bytes.data() + size - 16, 8);
  EXPECT_LT(book, size);
}

TEST_F(SavedSolves, WarmStart) {
  // The order gives each warm start its own state: a fresh spot (a[4]), a missing file (a[6]), a
  // solve that has made an iteration (a[8]), a spot with another stack (a[10]) and no solve at all
  // (a[12]).
  const auto a = run({{41, kSpot},
                      {42, kSlice},
                      {49, named("w")},
                      {41, kSpot},
                      {55, named("w")},
                      {43, ""},
                      {55, named("gone")},
                      {42, kSlice},
                      {55, named("w")},
                      {41, kOtherSpot},
                      {55, named("w")},
                      {47, ""},
                      {55, named("w")}});
  ASSERT_EQ(a[2].code, 0) << a[2].text();
  // The answer gives the iterations of the save it started from: one slice was solved before "w"
  // was saved.
  EXPECT_EQ(a[4].text(), R"({"warm":1})");
  EXPECT_EQ(member(parsed(a[5]), "warm").text, "1");
  EXPECT_EQ(member(parsed(a[5]), "iteration").text, "0");
  EXPECT_EQ(a[6].text(), "No such file or directory");
  EXPECT_EQ(a[8].text(), "Only a solve that has not started yet can start from a saved one.");
  EXPECT_EQ(a[10].text(),
            "The solve could not start from that one: That solve has another tree or other grades, so this spot "
            "cannot start from it.");
  EXPECT_EQ(a[12].text(), "No preflop solve is set up.");
}

TEST_F(SavedSolves, ChosenFolderIsTestedAndRemembered) {
  const std::string chosen = scratch("chosen/deeper");
  const std::string choice_file = config + "/Quorvanta/preflop-folder.txt";
  // The JSON escapes matter: the second path decodes to two spaces and one backslash before
  // "solves", which is no whole path here. The fourth wraps a good path in an ideographic space, a
  // line break and plain spaces, which must all be trimmed.
  const auto a = run({{52, R"({"path":"solves"})"},
                      {52, R"({"path":"  \\solves"})"},
                      {52, R"({"dir":"x"})"},
                      {52, "{\"path\":\" \\u3000" + chosen + "\\n \"}"},
                      {48, ""}});
  EXPECT_EQ(a[0].text(), "Give the whole path of the folder.");
  EXPECT_EQ(a[1].text(), "Give the whole path of the folder.");
  EXPECT_EQ(a[2].text(), "The request could not be read: missing field `path` at line 1 column 11");
  ASSERT_EQ(a[3].code, 0) << a[3].text();
  EXPECT_EQ(a[3].text(), R"({"folder":")" + chosen + R"(","solves":[]})");
  EXPECT_EQ(a[4].text(), a[3].text());
  // Neither "chosen" nor "deeper" existed before, so choosing a folder also makes its missing
  // parents.
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_TRUE(fs::is_empty(chosen));  // no test file left
  // The trimmed path is what gets remembered, with no line break added, so the next engine reads
  // back exactly this text.
  EXPECT_EQ(read_file(choice_file), chosen);
  // Nothing but the remembered file beside it (no temporary left).
  EXPECT_EQ(std::distance(fs::directory_iterator(config + "/Quorvanta"), fs::directory_iterator()), 1);

  // The variable wins over the remembered choice, untrimmed.
  ::setenv("QUORVANTA_PREFLOP_DIR", " rel/dir", 1);
  // A relative path with a leading space would be refused as a request, yet is taken from the
  // variable as it stands. Each run is a new engine, so it sees the variable as it is at that
  // moment.
  EXPECT_EQ(run({{48, ""}})[0].text(), R"({"folder":" rel/dir","solves":[]})");
  ::unsetenv("QUORVANTA_PREFLOP_DIR");

  // A blank or broken remembered choice falls back to the default folder.
  for (const std::string& content : {std::string(" \n\t"), std::string("/x\xFF/y")}) {
    write_file(choice_file, content);
    EXPECT_EQ(run({{48, ""}})[0].text(), R"({"folder":")" + default_folder() + R"(","solves":[]})");
  }
}

TEST_F(SavedSolves, AWriteTestNeverFollowsAPlantedLink) {
  const std::string chosen = scratch("planted");
  fs::create_directories(chosen);
  const std::string victim = scratch("victim.txt");
  write_file(victim, "keep me");
  // The link has the name of the engine's own test file. Opening it for writing in the ordinary
  // way would go through to victim.txt and empty it.
  fs::create_symlink(victim, chosen + "/.quorvanta-write-test");
  const auto a = run({{52, R"({"path":")" + chosen + R"("})"}});
  // "File exists" is the system's answer when a file must be newly created and the name is taken,
  // which a link also counts as. The folder is refused instead of the link being written through.
  EXPECT_EQ(a[0].text(), "Solves cannot be saved in " + chosen + ": File exists");
  EXPECT_EQ(read_file(victim), "keep me");
  // A stale regular test file is no obstacle and is gone afterwards.
  fs::remove(chosen + "/.quorvanta-write-test");
  write_file(chosen + "/.quorvanta-write-test", "stale");
  const auto b = run({{52, R"({"path":")" + chosen + R"("})"}});
  EXPECT_EQ(b[0].code, 0) << b[0].text();
  EXPECT_TRUE(fs::is_empty(chosen));
}

// A folder that cannot be made is named with the system's reason, whether it
// was chosen or is the one a save goes to.
TEST_F(SavedSolves, AFolderInTheWayOfAFileIsNamed) {
  const std::string file = scratch("a-file");
  write_file(file, "x");
  struct Case {
    std::string path;
    std::string chosen;  // the answer to choosing it
    std::string saved;   // the answer to a save while it is the folder
  };
  // The first path is a file itself, the second lies below one. Both come back as "Not a
  // directory", but choosing names the path while saving does not.
  const Case cases[] = {
      {file, "Solves cannot be saved in " + file + ": Not a directory",
       "The folder for saved solves could not be made: Not a directory"},
      {file + "/under", "Solves cannot be saved in " + file + "/under: Not a directory",
       "The folder for saved solves could not be made: Not a directory"},
  };
  for (const Case& k : cases) {
    ::setenv("QUORVANTA_PREFLOP_DIR", k.path.c_str(), 1);
    // The variable already points at the path, so the save in a[3] goes there whatever became of
    // the choice in a[0]. The solve has to be set up first, or the save would be refused for want
    // of one.
    const auto a = run({{52, R"({"path":")" + k.path + R"("})"}, {41, kSpot}, {42, kSlice}, {49, named("x")}});
    EXPECT_EQ(a[0].text(), k.chosen);
    ASSERT_EQ(a[2].code, 0) << a[2].text();
    EXPECT_EQ(a[3].text(), k.saved);
  }
  EXPECT_EQ(read_file(file), "x");
}

TEST_F(SavedSolves, DocumentsFolderFromTheUsersSettings) {
  ::unsetenv("XDG_DOCUMENTS_DIR");
  // With the variable gone and no settings file yet, the folder falls back to Documents under
  // HOME.
  EXPECT_EQ(run({{48, ""}})[0].text(), R"({"folder":")" + home + R"(/Documents/Quorvanta/Preflop","solves":[]})");
  fs::create_directories(config);
  struct Case {
    std::string line;
    std::string documents;
  };
  // The settings file may name the folder from $HOME or by a whole path, among comments and other
  // entries. An entry that is just the home folder, or a relative one, does not count, and
  // Documents under HOME is used instead.
  const std::vector<Case> cases = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", home + "/Papers"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", home + "/Documents"},
  };
  for (const Case& c : cases) {
    write_file(config + "/user-dirs.dirs", c.line);
    EXPECT_EQ(run({{48, ""}})[0].text(), R"({"folder":")" + c.documents + R"(/Quorvanta/Preflop","solves":[]})")
        << c.line;
  }
  // The listings named this folder several times without making it.
  EXPECT_FALSE(fs::exists(home + "/Documents"));
}

TEST_F(SavedSolves, ListingKeepsOnlyValidSolvesAndNeverWaits) {
  const std::string dir = scratch("list");
  ::setenv("QUORVANTA_PREFLOP_DIR", dir.c_str(), 1);
  // The save also creates the folder, which the copies below need.
  const auto saved = run({{41, kSpot}, {49, named("good")}});
  ASSERT_EQ(saved[1].code, 0) << saved[1].text();
  write_file(dir + "/a.qvpf", std::string("\x13\x88random bytes\xFF", 15));
  // The copies hold a perfectly good solve, so only their names can keep them out of the listing:
  // an ending in capitals, a name with nothing before the ending, and a further ending after it.
  fs::copy_file(dir + "/good.qvpf", dir + "/b.QVPF");
  fs::copy_file(dir + "/good.qvpf", dir + "/.qvpf");
  fs::copy_file(dir + "/good.qvpf", dir + "/e.qvpf.bak");
  fs::create_directories(dir + "/c.qvpf");
  // Nothing ever writes to this pipe, and an ordinary open for reading waits until someone does.
  // Both the listing and the opening by name have to get past it.
  ASSERT_EQ(::mkfifo((dir + "/d.qvpf").c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const auto a = run({{48, ""}, {50, named("d")}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const json::Value listed = parsed(a[0]);
  const json::Value& solves = member(listed, "solves");
  ASSERT_EQ(solves.items.size(), 1u) << a[0].text();
  EXPECT_EQ(member(solves.items[0], "name").text, "good");
  EXPECT_EQ(a[1].code, -1);
  EXPECT_EQ(a[1].text().rfind("The saved solve could not be opened: ", 0), 0u) << a[1].text();
}

// A small multi-player save: the file code's own writer over tiny tables.
void write_multi_save(const std::string& path, std::uint64_t saved_at) {
  namespace saved = plo::preflop::saved;
  plo::preflop::multi::MultiConfig config;
  config.players = 3;
  config.tree.stack = 1000;
  // Far fewer cells than a tree for these settings needs. The file can be listed from its header,
  // but opening it has to fail, which a later test uses.
  plo::preflop::Shared regrets = plo::preflop::Shared::make(8, 2);
  plo::preflop::Shared sums = plo::preflop::Shared::make(4, 2);
  std::vector<saved::ShareMark> marks;
  plo::preflop::ValueCells values(3);
  const std::uint8_t actions[] = {2};
  plo::preflop::ActionValues action_values(actions, 3, 1000, 100, 3);
  std::uint32_t iteration = 7, next_mark = 8, warm = 0;
  std::uint64_t deals = 70;
  std::array<double, 6> value{};
  std::optional<plo::preflop::Settling> settling;
  // The parts mostly hold pointers to the locals above, so those must stay alive until save_multi
  // returns. The 0x1234 is the shape that the listing shows as 0000000000001234.
  const saved::MultiParts parts{&config, &regrets, &sums,  &marks,     &values, &action_values, &iteration,
                                &deals,  &value,   &settling, &next_mark, &warm,  0x1234, {}};
  // Static, because the clock below captures nothing and can reach only a variable that outlives
  // the call. Each call sets it again before saving.
  static std::uint64_t at;
  at = saved_at;
  saved::SaveOptions options;
  options.clock = [] { return at; };
  ASSERT_TRUE(saved::save_multi(parts, 2.0, path, nullptr, options));
}

// A multi-player header whose "shape" does not read is listed with the
// fingerprint recomputed from its settings, as a heads-up one is.
TEST_F(SavedSolves, MultiPlayerListingRecomputesADamagedShape) {
  const std::string dir = scratch("multi-shape");
  ::setenv("QUORVANTA_PREFLOP_DIR", dir.c_str(), 1);
  fs::create_directories(dir);
  write_multi_save(dir + "/three.qvpf", 1'000'000'000);
  std::string bytes = read_file(dir + "/three.qvpf");
  const std::string good = "\"shape\":\"0000000000001234\"";
  const std::size_t at = bytes.find(good);
  ASSERT_NE(at, std::string::npos);
  // Both texts have 16 characters between the quotes, so unlike the edits further up this one
  // needs no new header length.
  bytes.replace(at, good.size(), "\"shape\":\"not hexadecimal!\"");  // same length: the header's size holds
  write_file(dir + "/three.qvpf", bytes);
  // These settings must stay the same as in write_multi_save, since the expected fingerprint is
  // worked out from them and not from the file.
  plo::preflop::multi::MultiConfig config;
  config.players = 3;
  config.tree.stack = 1000;
  const plo::Result<std::uint64_t> shape = plo::preflop::multi::MultiSolver::shape_of(config);
  ASSERT_TRUE(shape) << shape.error();
  const auto a = run({{48, ""}});
  const json::Value listed = parsed(a[0]);
  const json::Value& solves = member(listed, "solves");
  ASSERT_EQ(solves.items.size(), 1u) << a[0].text();
  // Neither the damaged text nor the 0x1234 once written there appears; the file stays in the list
  // with the shape its settings give.
  EXPECT_EQ(member(solves.items[0], "shape").text, plo::preflop::saved::format_shape(*shape)) << a[0].text();
}

TEST_F(SavedSolves, MultiPlayerFilesAreListedAndCheckedOnOpening) {
  const std::string dir = scratch("multi");
  ::setenv("QUORVANTA_PREFLOP_DIR", dir.c_str(), 1);
  fs::create_directories(dir);
  // The two times lie on either side of the present when read as Unix seconds, 2001 and 2096. The
  // heads-up solve, saved at the real time, must therefore be listed between them.
  write_multi_save(dir + "/three.qvpf", 4'000'000'000);
  write_multi_save(dir + "/old three.qvpf", 1'000'000'000);
  const auto a = run({{41, kSpot},
                      {49, named("heads-up")},
                      {49, named("heads-up")},
                      {48, ""},
                      {55, named("three")},
                      {50, named("three")},
                      {43, ""}});
  ASSERT_EQ(a[2].code, 0) << a[2].text();
  const json::Value listed = parsed(a[3]);
  const json::Value& solves = member(listed, "solves");
  ASSERT_EQ(solves.items.size(), 3u) << a[3].text();
  // Newest first; a name saved twice is one file.
  EXPECT_EQ(member(solves.items[0], "name").text, "three");
  EXPECT_EQ(member(solves.items[1], "name").text, "heads-up");
  EXPECT_EQ(member(solves.items[2], "name").text, "old three");
  EXPECT_EQ(member(member(solves.items[0], "spot"), "players").text, "3");
  EXPECT_EQ(member(solves.items[0], "shape").text, "0000000000001234");
  EXPECT_EQ(member(solves.items[0], "iteration").text, "7");
  // The player counts already rule this out, so the answer speaks of them and not of the tables,
  // which would not fit either.
  EXPECT_EQ(a[4].text(), "That solve has more players, so this spot cannot start from it.");
  // Its tables are far smaller than its settings need.
  EXPECT_EQ(a[5].text(),
            "The saved solve could not be opened: The saved solve does not fit its own settings; it may be from "
            "another version of Quorvanta.");
  // The heads-up solve was still set up when "three" was tried; the failed opening took it away.
  EXPECT_EQ(a[6].text(), "No preflop solve is set up.");
}

// Calls the name rule directly, so it needs neither an engine nor the scratch folders.
TEST(SavedFolderNames, TheNameRule) {
  struct Case {
    std::string name;
    std::string cleaned;
  };
  std::string hundred(100, 'a');
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  // The limit counts characters, not bytes: 100 accented letters of two bytes each are cut to 80,
  // which is 160 bytes. Dropped characters do not count towards it: after 79 b's and a slash there
  // is still room for the c. In "a ." the closing dot goes but the space before it stays, so white
  // space is not trimmed again after the dots.
  const std::vector<Case> cases = {
      {"  My/Solve: 3?.  ", "MySolve 3"},
      {"a .", "a "},
      {".", ""},
      {"..", ""},
      {"...", ""},
      {"\x01\x02\x1F", ""},
      {"a<b>c\"d|e*f\\g", "abcdefg"},
      {"x\xC2\x85y\xC2\x9Fz", "xyz"},  // C1 controls dropped
      {"\xE3\x80\x80 name\xC2\xA0", "name"},  // Unicode white space trimmed
      {hundred, std::string(80, 'a')},
      {accents, accents.substr(0, 160)},
      {std::string(79, 'b') + "/" + "cd", std::string(79, 'b') + "c"},
  };
  for (const Case& c : cases) EXPECT_EQ(saved_folder::clean_name(c.name), c.cleaned) << c.name;
}

}  // namespace
}  // namespace engine::testing
