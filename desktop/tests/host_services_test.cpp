// The host services without a window: dialogs through a scripted shell,
// writing and reading files within the grants, outside addresses, and the
// kill -9 safety of chunked writes.

#include "bridge/host_services.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bridge/part_journal.h"
#include "our_parts.h"
#include "platform/part_files.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One decoded answer. In these tests code 0 is success and -1 a refusal; text then holds a path,
// file bytes, a raw eight-byte size or the message for the user.
struct Answer {
  std::int64_t code;
  std::string text;
};

// Runs one service in process and unpacks its frame: an i64 code, a u32 byte count, then that many
// bytes. The answer "0123" is therefore a body of 16 bytes.
Answer call(HostServices& host, std::uint32_t op, const Bytes& payload) {
  const Bytes body = host_service(host, op, payload);
  EXPECT_GE(body.size(), 12u);
  Answer a;
  std::memcpy(&a.code, body.data(), 8);
  std::uint32_t n;
  std::memcpy(&n, body.data() + 8, 4);
  // The count must cover the rest of the body exactly, so stray bytes after the answer fail a test
  // as well as missing ones.
  EXPECT_EQ(body.size(), 12u + n);
  // The length is given explicitly because an answer may hold zero bytes, as the sizes from
  // operation 65 do.
  a.text.assign(reinterpret_cast<const char*>(body.data()) + 12, n);
  return a;
}

// For operations whose payload is plain text. A std::string passed here keeps an embedded zero
// byte, which the path checks below rely on; a literal ends at its first one.
Answer call(HostServices& host, std::uint32_t op, std::string_view text) {
  return call(host, op, Bytes(text.begin(), text.end()));
}

// Builds a request for operation 62: one flag byte, a u32 path length, the path, then the data.
// Flag bit 1 begins a sequence and bit 2 finishes it, so 0 is a middle piece and 3 a whole file in
// one request. Flags 1 with "/a" and "xy" make 1 + 4 + 2 + 2 = 9 bytes.
Bytes write_payload(std::uint8_t flags, const std::string& path, std::string_view data) {
  Bytes p(5);
  p[0] = flags;
  const auto n = static_cast<std::uint32_t>(path.size());
  std::memcpy(p.data() + 1, &n, 4);
  p.insert(p.end(), path.begin(), path.end());
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

// Builds a request for operation 64: a u64 offset, a u32 length, then the path. The path has no
// length of its own because it runs to the end, so 12 bytes is the shortest header.
Bytes read_payload(std::uint64_t offset, std::uint32_t length, const std::string& path) {
  Bytes p(12);
  std::memcpy(p.data(), &offset, 8);
  std::memcpy(p.data() + 8, &length, 4);
  p.insert(p.end(), path.begin(), path.end());
  return p;
}

// Reads the whole file, following links. A file that cannot be opened gives an empty string, so an
// empty result does not prove that the file exists.
std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file's contents. The temporary stream closes at the end of the statement, so the
// next line already sees the bytes on disk.
void put(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The one part file of ours beside `target`, or an empty path.
fs::path part_of(const fs::path& target) {
  // The prefix alone is not enough: for a target "solve", the part file of "solve.plosolve" also
  // starts with "solve.", but its name is nine characters too long and the size check drops it.
  for (const std::string& name : our_parts(target.parent_path()))
    if (name.starts_with(target.filename().string() + ".") &&
        name.size() == target.filename().string().size() + engine::platform::kPartSuffixBytes)
      return target.parent_path() / name;
  // Callers test for this empty path, and the kill tests poll until a real one appears.
  return {};
}

// Gives each test a fresh temporary tree and a fresh host, so no grant or unfinished sequence
// passes from one test to the next. Files under data/quorvanta are usable from the start, those in
// "user" once a dialog has returned them, and "outside" stands for the rest of the disk.
class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/quorvanta-host-XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "data/quorvanta/spots");
    fs::create_directories(root / "user");
    fs::create_directories(root / "outside");
    // Set directly rather than through a dialog: this one grant is what makes files below the
    // folder usable without choose().
    host.grants.data_folder = (root / "data/quorvanta").string();
    host.support_address = "support@quorvanta.com";
  }
  void TearDown() override { fs::remove_all(root); }

  // Grants `path` as the save dialog's answer.
  void choose(const fs::path& path) {
    // Only the shell is replaced. The grants stay in the host, so a test can call this several
    // times and keep every earlier path.
    host.shell = platform::scripted_shell({path.string()});
    // The payload is a start folder, a newline and a suggested name; here the folder is empty. A
    // failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(call(host, 61, "\nname").code, 0);
  }

  fs::path root;
  HostServices host;
};

// Two saves are interleaved in one folder to show that pieces are matched to their sequence by
// target path, not by which save wrote last.
TEST_F(HostFiles, WritePiecesGoToAPartFileOfTheTargetThenReplaceIt) {
  const fs::path target = root / "user/spot.plosolve";
  const fs::path sibling = root / "user/spot.csv";
  choose(target);
  choose(sibling);
  put(target, "old solve");
  put(root / "user/spot.part", "unrelated");  // another program's file
  ASSERT_EQ(call(host, 62, write_payload(1, target.string(), "abc")).code, 0);
  ASSERT_EQ(call(host, 62, write_payload(1, sibling.string(), "x,y")).code, 0);
  ASSERT_EQ(call(host, 62, write_payload(0, target.string(), "def")).code, 0);
  EXPECT_EQ(contents(target), "old solve") << "the target changes only at the last piece";
  const fs::path part = part_of(target);
  ASSERT_FALSE(part.empty());
  // Both pieces sent so far, in order, although the sibling's first piece came between them.
  EXPECT_EQ(contents(part), "abcdef");
  // Flag 2 appends its own data before the replacement, so the target becomes "abcdef" plus "ghi"
  // in one step.
  ASSERT_EQ(call(host, 62, write_payload(2, target.string(), "ghi")).code, 0);
  EXPECT_EQ(contents(target), "abcdefghi");
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(contents(part_of(sibling)), "x,y") << "a sequence under way is another save's to finish";
  EXPECT_EQ(contents(root / "user/spot.part"), "unrelated");
  // A piece whose sequence never began here is refused, the target untouched.
  const Answer orphan = call(host, 62, write_payload(2, target.string(), "tail"));
  EXPECT_EQ(orphan.code, -1);
  EXPECT_EQ(orphan.text, "The start of this file was not written here, so it was not saved. Save it again.");
  EXPECT_EQ(contents(target), "abcdefghi");
  // A new first piece gives up a sequence that was never finished.
  ASSERT_EQ(call(host, 62, write_payload(1, sibling.string(), "a,b")).code, 0);
  // An empty last piece still finishes the sequence. The result is "a,b" alone, because the
  // earlier "x,y" went with the sequence that was given up.
  ASSERT_EQ(call(host, 62, write_payload(2, sibling.string(), "")).code, 0);
  EXPECT_EQ(contents(sibling), "a,b");
  // Covers the abandoned sequence too: its part file must have been removed, not just forgotten.
  EXPECT_EQ(our_parts(root / "user"), std::vector<std::string>{});
}

TEST_F(HostFiles, WriteFileRequestSizes) {
  const fs::path target = root / "user/empty.plosolve";
  choose(target);
  const std::string path = target.string();
  // Exactly 5 + n bytes with flags 3: an empty file at the target.
  Bytes exact = write_payload(3, path, "");
  EXPECT_EQ(call(host, 62, exact).code, 0);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  Bytes one_less = exact;
  one_less.pop_back();
  // In turn: a path one byte shorter than its stated length, a header of four bytes instead of
  // five, nothing at all, and a path length of 0xFFFFFFFF. For the last, 5 + n would wrap to 4 in
  // 32 bits and look like a request that fits.
  for (const Bytes& payload : {one_less, Bytes{3, 0, 0, 0}, Bytes{}, Bytes{3, 0xFF, 0xFF, 0xFF, 0xFF}}) {
    const Answer a = call(host, 62, payload);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, "the request is too short");
  }
  // A read needs its 12 header bytes, so 11 is the longest request that is still too short.
  for (const Bytes& payload : {Bytes{}, Bytes(11, 0)}) {
    const Answer a = call(host, 64, payload);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, "the request is too short");
  }
}

// Uses a file size limit to make a real write fail halfway through a sequence, then checks that
// the failure cleans up and ends that sequence.
TEST_F(HostFiles, AFailedMiddlePieceLeavesTheTargetAsItWasAndNoPartFile) {
  const fs::path target = root / "user/keep.plosolve";
  choose(target);
  put(target, "before");
  ASSERT_EQ(call(host, 62, write_payload(1, target.string(), "new")).code, 0);
  // The next piece passes the largest file this process may write.
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with error 27 instead, and the host can answer.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = was;
  // Three bytes are already in the part file and this piece adds 14, so it crosses the limit of 8.
  // Only the soft limit is lowered, which lets the process raise it again afterwards.
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for the whole process, so just this one call runs under it and it is restored
  // before any check.
  const Answer a = call(host, 62, write_payload(0, target.string(), "more than fits"));
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.text, "File too large (os error 27)");
  EXPECT_EQ(contents(target), "before");
  EXPECT_EQ(our_parts(root / "user"), std::vector<std::string>{});
  // A last piece after the failure must be refused. Accepting it would put a file with a hole in
  // its contents over the good one.
  EXPECT_EQ(call(host, 62, write_payload(2, target.string(), "end")).code, -1) << "the sequence is over";
  EXPECT_EQ(contents(target), "before");
}

// Links and files of other programs named like a part file are neither
// written through nor removed.
TEST_F(HostFiles, APartFileIsNeverALinkOrAnotherProgramsFile) {
  const fs::path target = root / "user/link.plosolve";
  choose(target);
  put(root / "outside/victim", "precious");
  // Both links lead to the same victim, so a single look at its contents shows whether either was
  // written through.
  fs::create_symlink(root / "outside/victim", root / "user/link.plosolve.part");
  fs::create_symlink(root / "outside/victim", root / "user/link.plosolve.0123456789abcdef.part");
  const Answer a = call(host, 62, write_payload(3, target.string(), "overwrite"));
  EXPECT_EQ(a.code, 0) << a.text;
  EXPECT_EQ(contents(target), "overwrite");
  EXPECT_EQ(contents(root / "outside/victim"), "precious");
  // is_symlink looks at the link itself, so a link replaced by a regular file would fail here.
  EXPECT_TRUE(fs::is_symlink(root / "user/link.plosolve.part"));
  EXPECT_TRUE(fs::is_symlink(root / "user/link.plosolve.0123456789abcdef.part"));
}

// A save killed with the program (kill -9 inside a piece) leaves its part
// file; the next save in that folder, of any target, removes it, while a
// sequence still under way and other programs' files stay.
TEST_F(HostFiles, AKilledSavesPartFileGoesWithTheNextSaveInItsFolder) {
  const fs::path target = root / "user/solve.plosolve";
  const fs::path other = root / "user/other.plosolve";
  choose(target);
  choose(other);
  put(target, "old");
  // Much larger than the five bytes of the first piece, so growth of the part file is easy to see
  // from the other process.
  const std::string piece(1 << 20, 'n');
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child gets a copy of the host with its grants and can save without a dialog. The sequence
  // it begins exists only in the child; this process's host knows nothing of it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    (void)host_service(host, 62, write_payload(1, target.string(), "first"));
    // Tells the parent that the first piece is done. The child must never return into the test
    // runner, so it either exits here or stays in the loops below until it is killed.
    if (::write(ready[1], "x", 1) != 1) ::_exit(3);
    for (int i = 0; i < 32; ++i) (void)host_service(host, 62, write_payload(0, target.string(), piece));
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c;
  // The parent has closed its own write end, so a child that dies early gives end of file and a
  // failed check rather than a wait without end.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  // Killed once it writes its second piece.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  fs::path killed;
  // Five is the length of "first": a larger part file means that a later piece is being written.
  // The time limit only keeps a failed run from hanging.
  while (std::chrono::steady_clock::now() < until && (killed.empty() || fs::file_size(killed, ec) <= 5)) {
    killed = part_of(target);
    std::this_thread::yield();
  }
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  ASSERT_FALSE(killed.empty());
  EXPECT_GT(fs::file_size(killed, ec), 5u);
  EXPECT_EQ(contents(target), "old");
  // The first name has the same form as a part file of this target, so the name alone must not be
  // enough to get a file removed.
  const std::vector<std::string> foreign = {"solve.plosolve.0123456789abcdef.part", "solve.plosolve.part",
                                            "solve.part"};
  for (const std::string& name : foreign) put(root / "user" / name, "theirs");

  // Under way in this program: locked, so it stays.
  ASSERT_EQ(call(host, 62, write_payload(1, other.string(), "going")).code, 0);
  const fs::path going = part_of(other);
  ASSERT_FALSE(going.empty());
  EXPECT_FALSE(fs::exists(killed)) << "the next save in the folder removes the killed one";
  ASSERT_EQ(call(host, 62, write_payload(3, target.string(), "new")).code, 0);
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(contents(going), "going");
  for (const std::string& name : foreign) EXPECT_EQ(contents(root / "user" / name), "theirs") << name;
  ASSERT_EQ(call(host, 62, write_payload(2, other.string(), "!")).code, 0);
  EXPECT_EQ(contents(other), "going!");
  EXPECT_EQ(our_parts(root / "user"), std::vector<std::string>{});
}

// A save killed with the program in a folder no later save writes to: the
// next start removes its part file, and keeps what another running copy is
// still writing and other programs' files.
TEST_F(HostFiles, AKilledSavesPartFileGoesAtTheNextStart) {
  const fs::path target = root / "user/solve.plosolve";
  const fs::path elsewhere = root / "outside/live.plosolve";
  choose(target);
  choose(elsewhere);
  put(target, "old");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    // The child's only piece is complete when it reports, so this kill lands between pieces, with
    // the part file left behind and its sequence unfinished.
    const Answer a = call(host, 62, write_payload(1, target.string(), "half a solve"));
    if (::write(ready[1], a.code == 0 ? "y" : "n", 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // Checked only after the child has been reaped, so a failed first piece does not leave a process
  // behind.
  ASSERT_EQ(c, 'y');
  const fs::path killed = part_of(target);
  ASSERT_FALSE(killed.empty());
  put(root / "user/solve.plosolve.0123456789abcdef.part", "theirs");
  // Under way here, as another running copy's save would be.
  ASSERT_EQ(call(host, 62, write_payload(1, elsewhere.string(), "going")).code, 0);
  const fs::path going = part_of(elsewhere);
  ASSERT_FALSE(going.empty());
  const fs::path notes = root / "data/quorvanta/unfinished-saves";
  // Each unfinished save has a link in the data folder, named like its part file. That is how a
  // later start can find parts in folders it would otherwise never look into.
  EXPECT_TRUE(fs::is_symlink(notes / killed.filename()));
  EXPECT_TRUE(fs::is_symlink(notes / going.filename()));

  // Two saves are noted but only one is counted as removed: the dead child's. The one under way in
  // this process keeps both its part file and its note.
  EXPECT_EQ(sweep_noted_parts(host.grants), 1u);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::is_symlink(notes / killed.filename()));
  EXPECT_EQ(contents(going), "going");
  EXPECT_TRUE(fs::is_symlink(notes / going.filename()));
  EXPECT_EQ(contents(root / "user/solve.plosolve.0123456789abcdef.part"), "theirs");
  EXPECT_EQ(contents(target), "old");
  ASSERT_EQ(call(host, 62, write_payload(2, elsewhere.string(), "!")).code, 0);
  EXPECT_EQ(contents(elsewhere), "going!");
  // The sweep took the killed save's note and finishing the other save took the second.
  EXPECT_TRUE(fs::is_empty(notes)) << "a finished save leaves no note";
}

TEST_F(HostFiles, OnlyChosenPathsAndTheDataFolderAreUsable) {
  put(root / "outside/secret", "secret");
  put(root / "data/quorvanta/spots/a.plospot", "0123456789");
  fs::create_symlink(root / "outside/secret", root / "data/quorvanta/spots/leak");
  fs::create_directory_symlink(root / "outside", root / "data/quorvanta/out");
  // A path with ".." is judged by where it leads: back into the data folder is accepted, out of it
  // is refused. The last path has a zero byte after a usable name; a C call would stop there and
  // see only the allowed file, so the whole string has to be refused.
  const struct {
    std::string path;
    bool usable;
  } cases[] = {
      {(root / "outside/secret").string(), false},
      {(root / "data/quorvanta/spots/a.plospot").string(), true},
      {(root / "data/quorvanta/spots/../spots/a.plospot").string(), true},
      {(root / "data/quorvanta/../../outside/secret").string(), false},
      {(root / "data/quorvanta/out/secret").string(), false},  // through a linked folder
      {(root / "data/quorvanta/spots/leak").string(), false},  // the last component is a link
      {"relative/secret", false},
      {"", false},
      {std::string((root / "data/quorvanta/spots/a.plospot").string()) + std::string(1, '\0') + "x", false},
  };
  for (const auto& c : cases) {
    // The same path goes through size, read and write, since all three must apply the same rule.
    // The write comes last because it changes the file the other two look at.
    const Answer size = call(host, 65, c.path);
    const Answer read = call(host, 64, read_payload(0, 100, c.path));
    const Answer write = call(host, 62, write_payload(3, c.path, "x"));
    if (c.usable) {
      EXPECT_EQ(size.code, 0) << c.path << ": " << size.text;
      EXPECT_EQ(read.text, "0123456789") << c.path;
      EXPECT_EQ(write.code, 0) << c.path << ": " << write.text;
      // The write above left "x" in the file. The next case is another spelling of the same path
      // and expects the digits again.
      put(root / "data/quorvanta/spots/a.plospot", "0123456789");
    } else if (c.path.ends_with("leak")) {
      // Neither read through; a write replaces the link itself.
      EXPECT_EQ(size.text, "Too many levels of symbolic links (os error 40)");
      EXPECT_EQ(read.text, "Too many levels of symbolic links (os error 40)");
    } else {
      for (const Answer& a : {size, read, write}) {
        EXPECT_EQ(a.code, -1) << c.path;
        EXPECT_EQ(a.text, "That file was not chosen here.") << c.path;
      }
    }
  }
  // Checked after the whole table, so it covers writes through the linked folder, the link and the
  // ".." path together.
  EXPECT_EQ(contents(root / "outside/secret"), "secret");
}

TEST_F(HostFiles, ReadRangesAndSizes) {
  const std::string file = (root / "data/quorvanta/ten").string();
  put(file, "0123456789");
  const std::string spots = (root / "data/quorvanta/spots").string();
  const std::string too_long = kReadTooLong;
  // Reading at or past the end is not an error but an empty answer, and a range over the end is
  // cut: offset 6 with length 100 gives "6789". The limit applies to the length asked for, so one
  // byte over it is refused although only eight bytes remain. The huge offsets would wrap when a
  // length is added, or turn negative as a signed 64-bit number.
  const struct {
    std::uint64_t offset;
    std::uint32_t length;
    std::string path;
    Answer want;
  } reads[] = {
      {0, 4, file, {0, "0123"}},
      {6, 100, file, {0, "6789"}},
      {9, 1, file, {0, "9"}},
      {10, 5, file, {0, ""}},
      {11, 5, file, {0, ""}},
      {~std::uint64_t{0}, 5, file, {0, ""}},
      {2, kMostReadBytes, file, {0, "23456789"}},
      // One read is one piece of the page's at most: a larger one would be
      // built whole here and passed whole through the web view.
      {2, kMostReadBytes + 1, file, {-1, too_long}},
      {~std::uint64_t{0}, 0xFFFFFFFFu, file, {-1, too_long}},
      // A folder answers alike at every offset.
      {0, 4, spots, {-1, "Is a directory (os error 21)"}},
      {5000, 4, spots, {-1, "Is a directory (os error 21)"}},
      {std::uint64_t{1} << 63, 4, spots, {-1, "Is a directory (os error 21)"}},
      {~std::uint64_t{0}, 4, spots, {-1, "Is a directory (os error 21)"}},
  };
  for (const auto& r : reads) {
    const Answer a = call(host, 64, read_payload(r.offset, r.length, r.path));
    EXPECT_EQ(a.code, r.want.code) << r.path << " " << r.offset << " " << r.length;
    EXPECT_EQ(a.text, r.want.text) << r.path << " " << r.offset << " " << r.length;
  }
  const Answer missing = call(host, 64, read_payload(0, 4, (root / "data/quorvanta/none").string()));
  EXPECT_EQ(missing.code, -1);
  EXPECT_EQ(missing.text, "No such file or directory (os error 2)");

  const Answer size = call(host, 65, file);
  EXPECT_EQ(size.code, 0);
  // Ten as a little-endian u64. The explicit length is needed because the literal contains zero
  // bytes.
  EXPECT_EQ(size.text, std::string("\x0A\0\0\0\0\0\0\0", 8));
  const Answer folder = call(host, 65, (root / "data/quorvanta/spots").string());
  EXPECT_EQ(folder.code, 0);
  // Unlike a read, asking for the size of a folder succeeds, and the answer is zero.
  EXPECT_EQ(folder.text, std::string(8, '\0'));
  const Answer gone = call(host, 65, (root / "data/quorvanta/none").string());
  EXPECT_EQ(gone.code, -1);
  EXPECT_EQ(gone.text, "No such file or directory (os error 2)");
}

// A shell that records what each dialog was asked and gives scripted answers.
struct RecordingShell {
  std::vector<platform::DialogRequest> asked;
  // Used up from the front, one per dialog, so a test must supply at least as many as it opens. An
  // empty optional stands for a cancelled dialog.
  std::vector<std::optional<std::string>> answers;
  std::vector<std::string> overwrite_questions;
  bool replace = false;

  // The callbacks keep a pointer to this recorder, so it must stay in place for as long as the
  // returned shell is used.
  platform::Shell shell() {
    platform::Shell s;
    s.choose = [this](const platform::DialogRequest& r) {
      asked.push_back(r);
      std::optional<std::string> a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    s.confirm_overwrite = [this](const std::string& path) {
      overwrite_questions.push_back(path);
      return replace;
    };
    return s;
  }
};

TEST_F(HostFiles, DialogsAskWithTheirTitlesAndAnswerPaths) {
  RecordingShell rec;
  const std::string folder = (root / "user").string();
  // The scripted answer "exists" has no extension. Only after the host adds ".plosolve" does it
  // name this file, so the host itself has to ask about replacing it.
  put(root / "user/exists.plosolve", "x");
  const std::string bad_utf8 = folder + "/\xFF\xFE.plosolve";
  // One answer for each case below, in the same order; adding a case means adding an answer at the
  // same position.
  rec.answers = {folder + "/solve 1", folder + "/a.csv", std::nullopt, folder + "/exists",
                 folder + "/.hidden", bad_utf8, folder, folder + "/r.txt", folder + "/s.plosolve"};
  host.shell = rec.shell();

  // For 61 the text before the newline is the start folder, and without a newline the whole text
  // is the suggested name. An extension the user typed stays, while the leading dot of ".hidden"
  // does not count as one. For 63 the four lines are folder, title, filter name and extensions.
  const struct {
    std::uint32_t op;
    std::string payload;
    Answer want;
  } cases[] = {
      {61, "\nsolve 1", {0, folder + "/solve 1.plosolve"}},
      {61, folder + "\na.csv", {0, folder + "/a.csv"}},
      {61, "no folder", {0, ""}},  // cancelled
      {61, "\nexists", {0, ""}},   // the overwrite of exists.plosolve was declined
      {61, "\n.hidden", {0, folder + "/.hidden.plosolve"}},
      {61, "\nname", {-1, "Quorvanta cannot use a file whose name is not valid UTF-8."}},
      {60, folder, {0, folder}},
      {63, folder + "\nImport ranges\nRanges\ntxt,csv,rng", {0, folder + "/r.txt"}},
      {63, folder + "\nsecond line", {0, folder + "/s.plosolve"}},
  };
  for (const auto& c : cases) {
    const Answer a = call(host, c.op, c.payload);
    EXPECT_EQ(a.code, c.want.code) << c.payload;
    EXPECT_EQ(a.text, c.want.text) << c.payload;
  }
  // Every case reached the dialog, including the cancelled, declined and refused ones.
  ASSERT_EQ(rec.asked.size(), 9u);
  EXPECT_EQ(rec.asked[0].title, "Save solve");
  EXPECT_EQ(rec.asked[0].start_folder, "");
  EXPECT_EQ(rec.asked[0].suggested_name, "solve 1");
  EXPECT_EQ(rec.asked[0].filter_name, "Quorvanta solve");
  EXPECT_EQ(rec.asked[0].extensions, std::vector<std::string>{"plosolve"});
  EXPECT_EQ(rec.asked[1].start_folder, folder);
  EXPECT_EQ(rec.asked[2].start_folder, "");
  EXPECT_EQ(rec.asked[2].suggested_name, "no folder");
  // One question in all, about the path with its extension added; names that were free are not
  // asked about.
  EXPECT_EQ(rec.overwrite_questions, std::vector<std::string>{folder + "/exists.plosolve"});
  EXPECT_EQ(rec.asked[6].kind, platform::DialogKind::folder);
  EXPECT_EQ(rec.asked[6].title, "Choose a folder for saved solves");
  EXPECT_EQ(rec.asked[7].title, "Import ranges");
  EXPECT_EQ(rec.asked[7].filter_name, "Ranges");
  EXPECT_EQ(rec.asked[7].extensions, (std::vector<std::string>{"txt", "csv", "rng"}));
  EXPECT_EQ(rec.asked[8].title, "Open solve");
  // Text that does not have all four lines is taken whole as the folder, newline included, and the
  // title falls back to the default.
  EXPECT_EQ(rec.asked[8].start_folder, folder + "\nsecond line");

  // What the dialogs returned is granted, and nothing else.
  EXPECT_EQ(call(host, 62, write_payload(3, folder + "/solve 1.plosolve", "s")).code, 0);
  // The message comes from the system, not from the grant check, which shows that a chosen path is
  // granted before the file exists.
  EXPECT_EQ(call(host, 65, folder + "/r.txt").text, "No such file or directory (os error 2)");
  put(root / "user/r.txt", "r");
  EXPECT_EQ(call(host, 65, folder + "/r.txt").code, 0);
  // Declining the overwrite must leave no grant behind, even though the dialog itself returned a
  // path.
  EXPECT_EQ(call(host, 65, folder + "/exists.plosolve").text, "That file was not chosen here.");
  // Granted by the answer to operation 60. The last check below shows that a folder inside the
  // data folder needs no choice of its own.
  EXPECT_TRUE(folder_granted(host.grants, folder));
  EXPECT_FALSE(folder_granted(host.grants, (root / "outside").string()));
  EXPECT_TRUE(folder_granted(host.grants, (root / "data/quorvanta/spots").string()));
}

TEST(HostServices, DialogsWithoutAShellAreRefused) {
  HostServices host;
  for (std::uint32_t op : {60u, 61u, 63u}) {
    const Answer a = call(host, op, "x");
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, "This copy of Quorvanta cannot show dialogs.");
  }
}

TEST(HostServices, OutsideAddresses) {
  // Plain http is accepted only for this machine, and mail only to the support address, with or
  // without a query. The near misses count most: "localhost" as the start of a longer name,
  // "localhost" as a user name before the real host, and the support address with more text after
  // it. A space is escaped, while quotes, control characters and invalid UTF-8 are refused.
  const struct {
    std::string address;
    const char* opened;  // null: refused
  } cases[] = {
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"http://localhost:5173/", "http://localhost:5173/"},
      {"http://127.0.0.1/x", "http://127.0.0.1/x"},
      {"https://quorvanta.com/changes", "https://quorvanta.com/changes"},
      {"mailto:support@quorvanta.com?subject=Quorvanta%20for%20Linux%201.0.1",
       "mailto:support@quorvanta.com?subject=Quorvanta%20for%20Linux%201.0.1"},
      {"http://example.com", nullptr},
      {"http://localhost.example.com/", nullptr},
      {"http://localhost@evil.example/", nullptr},
      {"https://user@example.com/", nullptr},
      {"https://user:pw@example.com/", nullptr},
      {"file:///etc/passwd", nullptr},
      {"mailto:someone@example.com", nullptr},
      {"mailto:support@quorvanta.com.evil", nullptr},
      {"https://example.com/\"onclick", nullptr},
      {"https://example.com/\x01", nullptr},
      {"https://example.com/\xC2\x85", nullptr},  // U+0085
      {"https://example.com/\xFF", nullptr},
      {"https:/", nullptr},
      {"", nullptr},
      {"javascript:alert(1)", nullptr},
      {"https://", nullptr},
  };
  std::vector<std::string> opened;
  HostServices host;
  host.support_address = "support@quorvanta.com";
  host.shell = platform::scripted_shell({}, &opened);
  for (const auto& c : cases) {
    // Emptied for each case, so an address opened earlier cannot hide one that was wrongly opened
    // or not opened now.
    opened.clear();
    const Answer a = call(host, 66, c.address);
    if (c.opened) {
      EXPECT_EQ(a.code, 0) << c.address;
      EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << c.address;
    } else {
      EXPECT_EQ(a.code, -1) << c.address;
      EXPECT_EQ(a.text, "Only web addresses open from here.") << c.address;
      EXPECT_TRUE(opened.empty()) << c.address;
    }
  }
  // The address is a good one, so this reaches the shell and gets the message for a failed opening
  // rather than the refusal.
  host.shell.open_uri = [](const std::string&) { return false; };
  const Answer a = call(host, 66, "https://example.com/");
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.text, "The browser could not be opened.");
}

TEST(HostServices, InstallWithoutACheckFindsNothing) {
  HostServices host;
  const Answer a = call(host, 68, "");
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.text, "No update was found to install.");
}

// A process writes three pieces over an existing file and is killed with
// SIGKILL between pieces and inside one: the target is byte for byte what
// it was each time.
TEST_F(HostFiles, KillNineNeverDamagesTheTarget) {
  const fs::path target = root / "user/solve.plosolve";
  std::string before(1 << 20, '\0');
  // Runs through all 256 byte values before it repeats, so lost, shifted or overwritten bytes show
  // up in the comparison.
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<char>(i * 31 + 7);
  put(target, before);
  choose(target);
  const std::string piece(16 << 20, 'n');  // large, so a kill can land inside its write
  // The first two moments stop the child between pieces; the other two let it run on, so that the
  // kill can land during a write.
  enum Moment { after_first, after_second, inside_second, inside_last };
  // Each round starts a new child over the same target. Its first piece clears the part file left
  // by the child killed before, so part_of() finds the current one.
  for (Moment moment : {after_first, after_second, inside_second, inside_last}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // First, middle and last piece, in the order a sequence needs.
      const std::uint8_t flags[] = {1, 0, 2};
      for (int i = 0; i < 3; ++i) {
        const Bytes body = host_service(host, 62, write_payload(flags[i], target.string(), piece));
        if (::write(ready[1], "x", 1) != 1) ::_exit(3);
        // Waits after reporting the piece, so nothing is being written when the signal arrives.
        // For the other moments the child goes straight on.
        if ((moment == after_first && i == 0) || (moment == after_second && i == 1)) ::pause();
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    // Pieces that must be complete before the kill: one for after_first and inside_second, two for
    // after_second and inside_last.
    const int pieces_before_kill = moment == after_first || moment == inside_second ? 1 : 2;
    for (int i = 0; i < pieces_before_kill; ++i) ASSERT_EQ(::read(ready[0], &c, 1), 1);
    if (moment == inside_second || moment == inside_last) {
      // Kill once the part file has begun to grow past the earlier pieces.
      const std::uintmax_t floor = std::uintmax_t{piece.size()} * pieces_before_kill;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      std::error_code ec;
      // For inside_last this waits until the part file passes 32 MiB. If the child has already
      // finished, there is no part file; file_size then reports an error as the largest possible
      // number, and the loop ends.
      while (std::chrono::steady_clock::now() < until && fs::file_size(part_of(target), ec) <= floor)
        std::this_thread::yield();
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    if (WIFSIGNALED(status)) {
      // Compared inside the macro, so a failure prints a short line rather than megabytes of file
      // contents.
      EXPECT_EQ(contents(target) == before, true) << "moment " << moment;
    } else {
      // On a quiet machine the writer can finish the pieces after the one the
      // kill waited for: then the target is the whole new file, never a mix.
      EXPECT_TRUE(moment == inside_second || moment == inside_last) << "moment " << moment << ": the writer finished";
      const std::string after = contents(target);
      // Three pieces of 16 MiB, all 'n'. Since the old contents hold many other bytes, a mixture
      // of old and new cannot pass.
      EXPECT_TRUE(after.size() == 3 * piece.size() && after.find_first_not_of('n') == std::string::npos)
          << "moment " << moment;
    }
  }
}

}  // namespace
}  // namespace desktop
