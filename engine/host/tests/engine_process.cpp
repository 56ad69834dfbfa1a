/*
 * Turns requests into bytes, feeds them to a real engine process and cuts what it writes back into
 * answers. A test builds its input with add_request, hands it to run_engine and passes the
 * collected output to frames; a view answer can then go through blocks. The engine's standard
 * streams are temporary files rather than pipes, so the parent can simply wait for the exit and
 * read them afterwards, however much was written. Integers are copied in the machine's own byte
 * order throughout.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/cards.h"

namespace engine::testing {

namespace {

std::string temp_file(const std::vector<std::uint8_t>& contents) {
  char name[] = "/tmp/quorvanta-test-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  std::size_t done = 0;
  while (done < contents.size()) {
    // A write may take fewer bytes than it was offered, so each round goes on from what is already
    // out.
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return name;
}

std::vector<std::uint8_t> slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

EngineRun run_engine(const std::vector<std::uint8_t>& input, std::uint64_t address_space_cap) {
  const std::string in = temp_file(input);
  const std::string out = temp_file({});
  const std::string err = temp_file({});
  // A forked child starts its peak at this process's resident size: give
  // back what earlier runs' answers left in the heap, so that the peak is
  // the engine's own.
  malloc_trim(0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int i = open(in.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_TRUNC);
    const int e = open(err.c_str(), O_WRONLY | O_TRUNC);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    // Set in the child alone: the limit survives the exec and binds the engine, while the test
    // process keeps its own.
    if (address_space_cap != 0) {
      const rlimit cap{address_space_cap, address_space_cap};
      if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
    }
    execl(QUORVANTA_ENGINE_PATH, "quorvanta-engine", static_cast<char*>(nullptr));
    // Reached only when the exec fails. _exit skips the exit handlers and buffered output copied
    // from the test process.
    _exit(127);
  }
  EngineRun run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.peak_rss_kib = static_cast<std::uint64_t>(usage.ru_maxrss);
  // A death by signal is reported the shell's way: signal 9 gives 137.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = slurp(out);
  const auto e = slurp(err);
  run.err.assign(e.begin(), e.end());
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  return run;
}

std::vector<std::uint8_t> u32_bytes(std::uint32_t v) {
  std::vector<std::uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

std::vector<std::vector<std::uint8_t>> blocks(const Frame& f) {
  std::vector<std::vector<std::uint8_t>> out;
  std::size_t pos = 0;
  while (pos + 4 <= f.bytes.size()) {
    std::uint32_t n;
    std::memcpy(&n, f.bytes.data() + pos, 4);
    pos += 4;
    if (pos + n > f.bytes.size()) break;
    out.emplace_back(f.bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                     f.bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  }
  EXPECT_EQ(pos, f.bytes.size()) << "blocks do not fill the answer";
  return out;
}

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> path(const std::vector<std::int32_t>& steps) {
  std::vector<std::uint8_t> out = u32_bytes(static_cast<std::uint32_t>(steps.size()));
  for (std::int32_t s : steps) {
    const auto b = u32_bytes(static_cast<std::uint32_t>(s));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// The added one keeps card index 0 negative: it becomes step -1, and index 5 becomes -6.
std::int32_t card(const char* name) { return -(static_cast<std::int32_t>(plo::parse_card(name).value()) + 1); }

void add_request(std::vector<std::uint8_t>& input, std::uint32_t op, std::uint32_t arg,
                 const std::vector<std::uint8_t>& payload) {
  // The header is 12 bytes, so a request with a u32 payload takes 16.
  for (std::uint32_t v : {op, arg, static_cast<std::uint32_t>(payload.size())}) {
    auto b = u32_bytes(v);
    input.insert(input.end(), b.begin(), b.end());
  }
  input.insert(input.end(), payload.begin(), payload.end());
}

std::vector<Frame> frames(const std::vector<std::uint8_t>& out) {
  std::vector<Frame> result;
  std::size_t pos = 0;
  while (pos < out.size()) {
    if (out.size() - pos < 12) {
      ADD_FAILURE() << "torn answer header";
      break;
    }
    Frame f;
    std::uint32_t len;
    std::memcpy(&f.code, out.data() + pos, 8);
    std::memcpy(&len, out.data() + pos + 8, 4);
    pos += 12;
    // Compares with what is left instead of adding to pos; frames already cut are still returned
    // after a torn one.
    if (out.size() - pos < len) {
      ADD_FAILURE() << "torn answer body";
      break;
    }
    f.bytes.assign(out.begin() + static_cast<long>(pos), out.begin() + static_cast<long>(pos + len));
    pos += len;
    result.push_back(std::move(f));
  }
  return result;
}

}  // namespace engine::testing
