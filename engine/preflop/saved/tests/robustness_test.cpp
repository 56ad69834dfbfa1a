// What no damaged file, full disk or killed save may do: lose a good saved
// solve, or end the engine's process.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "fake_solve.h"
#include "preflop/saved/solve_file.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif

namespace plo::preflop::saved {
namespace {

using testing::FakeHeadsUp;
using testing::Scratch;

TEST(Robustness, AKilledSaveNeverLeavesAPartialTarget) {
  Scratch dir;
  const std::string target = dir.path("solve.qvpf");
  // About 24 MB a save, so kills land in the header, the tables and the rename alike.
  FakeHeadsUp solve(testing::heads_up_config(Precision::full, 5'000'000));
  solve.fill(1, true, true, true);
  solve.iteration = 1;
  ASSERT_TRUE(save(solve.parts(), 0, target, testing::tiny_book).ok());
  std::mt19937 draw(12345);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (std::uint32_t k = 2;; ++k) {
        solve.iteration = k;
        if (!save(solve.parts(), 0, target, testing::tiny_book).ok()) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60'000)(draw)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped on its own: " << status;
    std::unique_ptr<FakeHeadsUp> loaded;
    Result<Header> h = load(target, testing::heads_up_ops(loaded));
    ASSERT_TRUE(h.ok()) << "round " << round << ": " << h.error();
    EXPECT_GE(h->iteration, 1u);
  }
}

// A disk that fills up mid-save (a file-size limit stands in for it): the
// save fails with the system's sentence, the earlier file stays whole and no
// temporary file is left.
TEST(Robustness, AFullDiskKeepsTheEarlierSolve) {
  Scratch dir;
  const std::string target = dir.path("solve.qvpf");
  FakeHeadsUp solve(testing::heads_up_config(Precision::full, 100'000));
  solve.iteration = 1;
  ASSERT_TRUE(save(solve.parts(), 0, target, testing::tiny_book).ok());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    for (const rlim_t bytes : {rlim_t{100}, rlim_t{5000}, rlim_t{300'000}}) {
      const rlimit limit{bytes, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
      solve.iteration = 2;
      Result<std::uint64_t> r = save(solve.parts(), 0, target, testing::tiny_book);
      if (r.ok() || r.error() != std::strerror(EFBIG)) ::_exit(11);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::unique_ptr<FakeHeadsUp> loaded;
  EXPECT_EQ(load(target, testing::heads_up_ops(loaded))->iteration, 1u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"solve.qvpf"});
}

TEST(Robustness, TwoSaversOfOneNameNeverMixTheirFiles) {
  Scratch dir;
  const std::string target = dir.path("shared.qvpf");
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      FakeHeadsUp solve(testing::heads_up_config(Precision::half, 2'000'000));
      solve.fill(static_cast<std::uint64_t>(c + 1), true, false, false);
      solve.iteration = static_cast<std::uint32_t>(100 + c);
      for (int k = 0; k < 8; ++k)
        if (!save(solve.parts(), 0, target, testing::tiny_book).ok()) ::_exit(3);
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::unique_ptr<FakeHeadsUp> loaded;
  Result<Header> h = load(target, testing::heads_up_ops(loaded));
  ASSERT_TRUE(h.ok()) << h.error();
  FakeHeadsUp expected(testing::heads_up_config(Precision::half, 2'000'000));
  expected.fill(h->iteration - 99, true, false, false);
  for (std::uint64_t i = 0; i < expected.regrets.size(); i += 997)
    ASSERT_EQ(loaded->regrets.get(i), expected.regrets.get(i)) << i;
}

// Forged and cut files under an address-space limit of 1 GiB: each must be
// refused with its sentence, with no allocation of what a count promises.
TEST(Robustness, DamagedFilesAreRefusedUnderAOneGigabyteLimit) {
#ifdef QV_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  Scratch dir;
  FakeHeadsUp solve(testing::heads_up_config(Precision::full));
  solve.fill(2, true, true, true);
  const std::string good = dir.path("good.qvpf");
  ASSERT_TRUE(save(solve.parts(), 0, good, testing::tiny_book).ok());
  const std::string bytes = testing::file_bytes(good);
  std::uint32_t h = 0;
  std::memcpy(&h, bytes.data() + 8, 4);
  // 3e9 four-byte entries and a sparse file long enough to hold them: only
  // the memory check stands between the header and 12 GB of tables.
  const std::string big = testing::edit_header(
      testing::edit_header(bytes, "\"deals\":1000", "\"deals\":3000000000"), "\"entries\":1000",
      "\"entries\":3000000000");
  std::uint32_t big_h = 0;
  std::memcpy(&big_h, big.data() + 8, 4);
  const std::string sparse = dir.path("sparse.qvpf");
  testing::put_bytes(sparse, big.substr(0, 12 + big_h + 4));  // the header and a mark count, no marks
  ASSERT_EQ(::truncate(sparse.c_str(), 20'000'000'000LL), 0);

  std::string huge_marks = bytes;
  std::memcpy(huge_marks.data() + 12 + h, "\xff\xff\xff\xff", 4);
  std::string huge_header = bytes;
  std::memcpy(huge_header.data() + 8, "\xfe\xff\xff\xff", 4);
  testing::put_bytes(dir.path("marks.qvpf"), huge_marks);
  testing::put_bytes(dir.path("header.qvpf"), huge_header);
  testing::put_bytes(dir.path("cut.qvpf"), bytes.substr(0, bytes.size() / 2));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{std::uint64_t{1} << 30, std::uint64_t{1} << 30};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(10);
    struct Case {
      std::string path;
      std::string error;
    };
    const Case cases[] = {
        {sparse, memory_sentence(testing::fake_layout(3'000'000'000u, Precision::full).bytes, 512u << 20)},
        {dir.path("marks.qvpf"), kShortFile},
        {dir.path("header.qvpf"), kShortFile},
        {dir.path("cut.qvpf"), kShortFile},
    };
    int code = 0;
    for (const Case& c : cases) {
      ++code;
      std::unique_ptr<FakeHeadsUp> loaded;
      Result<Header> r = load(c.path, testing::heads_up_ops(loaded), LoadOptions{512u << 20, {}, {}});
      if (r.ok() || r.error() != c.error) ::_exit(code);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the loader died: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "case " << WEXITSTATUS(status) << " gave another answer";
#endif
}

}  // namespace
}  // namespace plo::preflop::saved
