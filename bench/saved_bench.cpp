// Saving, opening and warm-starting preflop solves of a few GB: throughput,
// peak memory above the tables, and header reads of a folder of 200 files.
// The solves are stand-ins that hold exactly the pieces a real solver saves
// (tables, marks, values), so the figures are those of the file code alone.
//
// Usage: saved_bench [folder] [GB of tables]   (defaults: /tmp, 2.1)
// Each phase runs in a child process so its peak RSS is its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tbb/task_arena.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../engine/preflop/saved/tests/fake_solve.h"
#include "preflop/saved/warm.h"

using namespace plo;
using namespace plo::preflop;
using namespace plo::preflop::saved;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void drop_cache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

template <class F>
void in_child(F body) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    std::fflush(stdout);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
}

template <class Fake>
double table_mib(Fake& s) {
  return static_cast<double>(table_bytes(s.regrets) + table_bytes(s.sums)) / (1 << 20);
}

// Save, load warm and cold, and warm starts at 1 and 8 threads for one kind.
template <class Fake, class Config, class SaveFn, class LoadFn, class WarmFn>
void run(const char* kind, const Config& config, const Config& fresh_config, const std::string& path, SaveFn save_fn,
         LoadFn load_fn, WarmFn warm_fn) {
  in_child([&] {
    Fake s(config);
    s.fill(1, true, true, true);
    s.iteration = 1000;
    const double tables = table_mib(s);
    const double before = peak_rss_mib();
    const auto t = std::chrono::steady_clock::now();
    Result<std::uint64_t> size = save_fn(s.parts(), 1.0, path, testing::tiny_book, SaveOptions{});
    const double secs = seconds_since(t);
    if (!size) {
      std::printf("%s save failed: %s\n", kind, size.error().c_str());
      return;
    }
    std::printf("%s: tables %.0f MiB, file %.2f GB\n", kind, tables, static_cast<double>(*size) / 1e9);
    std::printf("  save  %.2f s, %.2f GB/s; peak RSS %.0f MiB (tables + %.0f MiB; %.0f MiB before saving)\n", secs,
                static_cast<double>(*size) / 1e9 / secs, peak_rss_mib(), peak_rss_mib() - tables, before);
  });
  for (const bool cold : {false, true}) {
    if (cold) drop_cache(path);
    in_child([&] {
      std::unique_ptr<Fake> slot;
      const auto t = std::chrono::steady_clock::now();
      auto h = load_fn(path, slot);
      const double secs = seconds_since(t);
      if (!h) {
        std::printf("  load failed: %s\n", h.error().c_str());
        return;
      }
      const double tables = table_mib(*slot);
      std::printf("  load  %.2f s, %.2f GB/s (%s page cache); peak RSS %.0f MiB (tables + %.0f MiB)\n", secs,
                  static_cast<double>(std::filesystem::file_size(path)) / 1e9 / secs,
                  cold ? "after dropping the" : "warm", peak_rss_mib(), peak_rss_mib() - tables);
    });
  }
  for (const int threads : {1, 8}) {
    in_child([&] {
      Fake fresh(fresh_config);
      Result<std::uint32_t> m = fail("");
      const auto t = std::chrono::steady_clock::now();
      tbb::task_arena(threads).execute([&] { m = warm_fn(fresh.parts(), path); });
      const double secs = seconds_since(t);
      if (!m) {
        std::printf("  warm failed: %s\n", m.error().c_str());
        return;
      }
      std::printf("  warm start at %d thread%s: %.2f s, %.0f M entries/s; peak RSS %.0f MiB\n", threads,
                  threads == 1 ? "" : "s", secs, static_cast<double>(fresh.regrets.size()) / 1e6 / secs,
                  peak_rss_mib());
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  const double gb = argc > 2 ? std::atof(argv[2]) : 2.1;
  const std::string hu = folder + "/saved-bench-hu.qvpf", mp = folder + "/saved-bench-mp.qvpf";
  std::printf("cores %u\n", std::thread::hardware_concurrency());

  // Heads-up "full": 5 bytes of table per entry (4 regret, a quarter of 4 sum).
  const auto hu_entries = static_cast<std::uint32_t>(gb * 1e9 / 5);
  run<testing::FakeHeadsUp>(
      "heads-up full", testing::heads_up_config(Precision::full, hu_entries),
      testing::heads_up_config(Precision::half, hu_entries), hu,
      [](auto&&... a) { return save(a...); },
      [](const std::string& p, std::unique_ptr<testing::FakeHeadsUp>& slot) {
        return load(p, testing::heads_up_ops(slot));
      },
      [](const HeadsUpParts& p, const std::string& path) { return warm_sampled(p, path, testing::heads_up_shape); });

  // Six players, "compact": 1.75 bytes per entry (a quarter 16-bit, the rest
  // 8-bit codes, a quarter of 16-bit sums).
  auto six = [](Precision p, std::uint32_t n) {
    multi::MultiConfig c = testing::multi_config(p, n);
    c.players = 6;
    return c;
  };
  const auto mp_entries = static_cast<std::uint32_t>(gb * 1e9 / 1.75);
  run<testing::FakeMulti>(
      "six players compact", six(Precision::compact, mp_entries), six(Precision::half, mp_entries), mp,
      [](auto&&... a) { return save_multi(a...); },
      [](const std::string& p, std::unique_ptr<testing::FakeMulti>& slot) {
        return load_multi(p, testing::multi_ops(slot));
      },
      [](const MultiParts& p, const std::string& path) { return warm_multi(p, path, testing::multi_shape); });

  // The listing's header reads: 200 files, warm cache.
  {
    testing::FakeHeadsUp small(testing::heads_up_config(Precision::half, 1000));
    small.fill(2, true, true, true);
    const std::string dir = folder + "/saved-bench-list";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 200; ++i)
      (void)save(small.parts(), 1, dir + "/" + std::to_string(i) + ".qvpf", testing::tiny_book);
    const auto t = std::chrono::steady_clock::now();
    int good = 0;
    for (int i = 0; i < 200; ++i) {
      Result<OpenFile> f = open_reader(dir + "/" + std::to_string(i) + ".qvpf");
      if (f && read_header(f->reader).ok()) ++good;
    }
    std::printf("read_header of %d files: %.1f ms\n", good, seconds_since(t) * 1e3);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::remove(hu);
  std::filesystem::remove(mp);
  return 0;
}
