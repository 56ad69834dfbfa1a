#include "preflop/saved/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_solve.h"
#include "platform/part_files.h"

namespace plo::preflop::saved {
namespace {

// The part file carries the target's whole name, and its name alone tells
// it from another program's file of the same shape.
TEST(FileIo, APartFileNameProvesItIsOurs) {
  for (const char* target : {"abc.qvpf", "a.b.plosolve", "notes", ".hidden", "x.0123456789abcdef.part", ""}) {
    SCOPED_TRACE(target);
    for (const std::uint64_t draw : {std::uint64_t{0}, std::uint64_t{0x1234abcd}, ~std::uint64_t{0}}) {
      const std::string name = engine::platform::part_file_name(target, draw);
      EXPECT_TRUE(name.starts_with(std::string(target) + ".")) << name;
      EXPECT_EQ(name.size(), std::string_view(target).size() + engine::platform::kPartSuffixBytes) << name;
      EXPECT_TRUE(engine::platform::is_part_file_name(name)) << name;
      // Any other digits in the tag's place, or a renamed target, fail.
      std::string forged = name;
      forged[forged.size() - 6] = forged[forged.size() - 6] == '0' ? '1' : '0';
      EXPECT_FALSE(engine::platform::is_part_file_name(forged)) << forged;
      EXPECT_FALSE(engine::platform::is_part_file_name("z" + name)) << name;
    }
  }
  const std::string ours = engine::platform::part_file_name("big.qvpf", 7);
  for (const std::string& name :
       {std::string("big.part"), std::string("big.0123456789abcdef.part"), std::string("big.qvpf.0123456789abcdef.part"),
        ours.substr(0, ours.size() - 1), ours + ".qvpf", std::string("0123456789abcdef.part")})
    EXPECT_FALSE(engine::platform::is_part_file_name(name)) << name;
  // A target name at the system's limit is cut; the name still proves itself.
  const std::string cut = engine::platform::part_file_name(std::string(300, 'n'), 9);
  EXPECT_EQ(cut.size(), std::size_t{NAME_MAX});
  EXPECT_TRUE(engine::platform::is_part_file_name(cut));
}

// Names up to the system's limit save; the temporary never makes one fail.
TEST(FileIo, ATargetNameAtTheLimitStillReplaces) {
  testing::Scratch dir;
  struct Case {
    std::size_t stem_bytes;
    bool saves;
  };
  for (const Case& c : {Case{10, true}, Case{233, true}, Case{250, true}, Case{251, false}}) {
    SCOPED_TRACE(c.stem_bytes);
    const std::string target = dir.path(std::string(c.stem_bytes, 'n') + ".qvpf");
    Result<std::uint64_t> size = fail("not created");
    {
      Result<Replacement> r = Replacement::create(target);
      ASSERT_TRUE(r) << r.error();
      ASSERT_EQ(::write(r->fd(), "x", 1), 1);
      size = r->commit();
    }
    if (!c.saves) {
      ASSERT_FALSE(size);
      EXPECT_EQ(size.error(), std::strerror(ENAMETOOLONG));
      EXPECT_TRUE(std::filesystem::is_empty(dir.dir));
      continue;
    }
    ASSERT_TRUE(size) << size.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
    std::filesystem::remove(target);
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir));
  }
}

}  // namespace
}  // namespace plo::preflop::saved

namespace plo::preflop::saved {
namespace {

std::vector<std::string> names_in(const testing::Scratch& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Status save_text(const std::string& target, const std::string& text) {
  Result<Replacement> r = Replacement::create(target);
  if (!r) return fail(r.error());
  if (Status st = write_all(r->fd(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      !st)
    return st;
  Result<std::uint64_t> n = r->commit();
  if (!n) return fail(n.error());
  return ok();
}

// A save killed while writing leaves its part file; the next save in that
// folder removes it, while a part file that a live writer holds stays.
TEST(FileIo, AKilledSavesPartFileGoesWithTheNextSaveAndALiveOneStays) {
  testing::Scratch dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the test's threads do not exist in the child.
    Result<Replacement> r = Replacement::create(dir.path("big.qvpf"));
    if (r) {
      const std::uint8_t bytes[4096] = {};
      (void)write_all(r->fd(), bytes);
    }
    const char sign = r ? 'y' : 'n';
    (void)!::write(ready[1], &sign, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char sign = 0;
  ASSERT_EQ(::read(ready[0], &sign, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(sign, 'y');
  ASSERT_EQ(names_in(dir).size(), 1u);
  const std::string killed = names_in(dir)[0];
  EXPECT_TRUE(engine::platform::is_part_file_name(killed)) << killed;
  EXPECT_TRUE(killed.starts_with("big.qvpf.")) << killed;
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // Not ours, though they end in ".part", one even with 16 hex digits before
  // it as ours have: never touched.
  const std::vector<std::string> foreign = {"big.qvpf.0123456789abcdef.part", "notes.part"};
  for (const std::string& name : foreign) testing::put_bytes(dir.path(name), "mine");

  Result<Replacement> live = Replacement::create(dir.path("other.qvpf"));
  ASSERT_TRUE(live.ok()) << live.error();
  const std::string live_name = std::filesystem::path(live->temporary()).filename().string();
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{foreign[0], foreign[1], live_name}));

  ASSERT_TRUE(save_text(dir.path("big.qvpf"), "new").ok());
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"big.qvpf", foreign[0], foreign[1], live_name}));
  ASSERT_TRUE(live->commit().ok());
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"big.qvpf", foreign[0], foreign[1], "other.qvpf"}));
  EXPECT_EQ(testing::file_bytes(dir.path("big.qvpf")), "new");
  for (const std::string& name : foreign) EXPECT_EQ(testing::file_bytes(dir.path(name)), "mine");
}

// Another engine sweeping the folder in a loop while this one saves: a part
// file is locked from its creation through its rename, so no sweep ever
// takes the file being committed.
TEST(FileIo, ASweepBesideACommitNeverTakesItsFile) {
  testing::Scratch dir;
  const pid_t sweeper = ::fork();
  ASSERT_GE(sweeper, 0);
  if (sweeper == 0) {
    const int folder = ::open(dir.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (;;) engine::platform::sweep_part_files(folder);
  }
  int failed = 0;
  std::string first_error;
  for (int i = 0; i < 1000; ++i) {
    Result<Replacement> r = Replacement::create(dir.path("raced.qvpf"));
    Result<std::uint64_t> size = fail(r ? "short write" : r.error());
    if (r && ::write(r->fd(), "x", 1) == 1) size = r->commit();
    if (!size && failed++ == 0) first_error = size.error();
  }
  ::kill(sweeper, SIGKILL);
  ASSERT_EQ(::waitpid(sweeper, nullptr, 0), sweeper);
  EXPECT_EQ(failed, 0) << first_error;
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"raced.qvpf"});
}

// A save's part file is noted while it lives: a save that ends, committed
// or given up, drops its note, and the note of a save killed part-way leads a
// later sweep to its part file in a folder no later save writes to.
TEST(FileIo, AKilledSavesNoteLeadsTheSweepToItsPartFile) {
  testing::Scratch dir;
  const std::string notes = dir.path("notes"), far = dir.path("far");
  ASSERT_EQ(::mkdir(notes.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(far.c_str(), 0755), 0);
  const auto names_at = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  note_part_files_in([&] { return std::optional<std::string>(notes); });
  {
    Result<Replacement> given_up = Replacement::create(far + "/dropped.qvpf");
    ASSERT_TRUE(given_up.ok()) << given_up.error();
    EXPECT_EQ(names_at(notes).size(), 1u);
  }
  EXPECT_TRUE(names_at(notes).empty());
  ASSERT_TRUE(save_text(far + "/kept.qvpf", "kept").ok());
  EXPECT_TRUE(names_at(notes).empty());

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Result<Replacement> r = Replacement::create(far + "/big.qvpf");
    const char sign = r ? 'y' : 'n';
    (void)!::write(ready[1], &sign, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char sign = 0;
  ASSERT_EQ(::read(ready[0], &sign, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(sign, 'y');
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  note_part_files_in({});
  const std::vector<std::string> left = names_at(far);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(engine::platform::is_part_file_name(left[0])) << left[0];
  ASSERT_EQ(names_at(notes).size(), 1u);
  EXPECT_TRUE(names_at(notes)[0].starts_with("big.qvpf.")) << names_at(notes)[0];
  // A note of another shape is not followed.
  ASSERT_EQ(::symlink(far.c_str(), (notes + "/elsewhere").c_str()), 0);

  EXPECT_EQ(engine::platform::sweep_noted_part_files(notes), 1u);
  EXPECT_EQ(names_at(far), std::vector<std::string>{"kept.qvpf"});
  EXPECT_EQ(names_at(notes), std::vector<std::string>{"elsewhere"});
}

// The name proves a part file is of this rule, not that it is this user's:
// in a folder others write too, a sweep leaves another user's part file.
TEST(FileIo, ASweepLeavesAnotherUsersPartFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  testing::Scratch dir;
  const std::string theirs = engine::platform::part_file_name("a.qvpf", 1);
  const std::string ours = engine::platform::part_file_name("a.qvpf", 2);
  testing::put_bytes(dir.path(theirs), "theirs");
  testing::put_bytes(dir.path(ours), "ours");
  ASSERT_EQ(::chown(dir.path(theirs).c_str(), 65534, 65534), 0);
  const int folder = ::open(dir.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(engine::platform::sweep_part_files(folder), 1u);
  ::close(folder);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{theirs});
}

TEST(FileIo, APathWithANulIsRefusedAndNothingIsCreated) {
  testing::Scratch dir;
  const std::string path = dir.path("y.part") + std::string(1, '\0') + ".plosolve";
  Result<Replacement> r = Replacement::create(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kNulInPath);
  EXPECT_EQ(open_regular(path).error(), kNulInPath);
  EXPECT_TRUE(names_in(dir).empty());
}

}  // namespace
}  // namespace plo::preflop::saved

namespace plo::preflop::saved {
namespace {

// A watched save reports at least every kWatchedWriteBytes, whether its bytes
// go out in one large direct write or through the buffered writer, so its
// progress moves while a slow disk takes a large table.
TEST(FileIo, AWatchedWriteReportsEveryPieceOfALargeWrite) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("watched-" + std::to_string(::getpid()));
  const std::size_t large = 5 * kWatchedWriteBytes + 3;
  const std::vector<std::uint8_t> bytes(large, 7);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::vector<std::uint64_t> counts;
  {
    const WriteWatch watch(fd, [&](std::uint64_t written) { counts.push_back(written); });
    ASSERT_TRUE(write_direct(fd, bytes));
    Writer w(fd);
    ASSERT_TRUE(w.write(std::span(bytes).first(kBufferBytes + 11)));
    ASSERT_TRUE(w.flush());
  }
  ::close(fd);
  const std::uint64_t total = large + kBufferBytes + 11;
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), total);
  EXPECT_LE(counts.front(), kWatchedWriteBytes);
  for (std::size_t k = 1; k < counts.size(); ++k) {
    EXPECT_GT(counts[k], counts[k - 1]) << k;
    EXPECT_LE(counts[k] - counts[k - 1], kWatchedWriteBytes) << k;
  }
  EXPECT_EQ(std::filesystem::file_size(file), total);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace plo::preflop::saved
