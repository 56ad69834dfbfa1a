#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace desktop::platform {

namespace {

// The death signal set in a child fires when the *thread* that forked it
// ends, not the process. Request threads end with their answer, so every
// child is forked by this one thread, which lives as long as the process.
struct SpawnJob {
  const std::string* path = nullptr;
  std::optional<Child> result;
  bool done = false;
};

struct Spawner {
  std::mutex lock;
  std::condition_variable wake;  // a job was queued
  std::condition_variable done;  // a job was finished
  std::deque<SpawnJob*> jobs;
  bool running = false;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

constexpr int kPipeBytes = 1 << 20;

// Pipe ends must not land on 0, 1 or 2 (possible when the program was
// started with one of them closed): the child's dup2 onto them would then
// clobber another end.
bool pipe_above_stdio(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > 2) continue;
    const int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    ::close(fds[i]);
    fds[i] = moved;
  }
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  close_fd(fds[0]);
  close_fd(fds[1]);
  return false;
}

// Only async-signal-safe calls between fork and exec: the parent has other
// threads whose locks the child inherits held.
[[noreturn]] void exec_child(const char* path, pid_t parent, int in_read, int out_write,
                             int status_write) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before the line above took effect.
  if (::getppid() != parent) ::_exit(127);
  if (::dup2(in_read, 0) < 0 || ::dup2(out_write, 1) < 0) {
    const int err = errno;
    (void)!::write(status_write, &err, sizeof err);
    ::_exit(127);
  }
  // Descriptors that some library opened without close-on-exec must not
  // reach the engine; the status pipe closes itself at exec.
  if (status_write > 3) ::close_range(3, static_cast<unsigned>(status_write) - 1, 0);
  ::close_range(static_cast<unsigned>(status_write) + 1, ~0U, 0);
  // Ignored signals and the thread's mask would otherwise pass through exec.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  char* argv[] = {const_cast<char*>(path), nullptr};
  ::execve(path, argv, environ);
  const int err = errno;
  (void)!::write(status_write, &err, sizeof err);
  ::_exit(127);
}

std::optional<Child> fork_child(const std::string& path) {
  int in[2], out[2], status[2];
  if (!pipe_above_stdio(in)) return std::nullopt;
  if (!pipe_above_stdio(out)) {
    close_fd(in[0]);
    close_fd(in[1]);
    return std::nullopt;
  }
  if (!pipe_above_stdio(status)) {
    for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) close_fd(*fd);
    return std::nullopt;
  }
  // A solve moves through these pipes as hundreds of MB: 1 MiB pipes (the
  // system's default ceiling for a user) switch between the two programs a
  // sixteenth as often as the default 64 KiB. Best effort: a system that
  // refuses keeps the default.
  ::fcntl(in[1], F_SETPIPE_SZ, kPipeBytes);
  ::fcntl(out[1], F_SETPIPE_SZ, kPipeBytes);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) exec_child(path.c_str(), parent, in[0], out[1], status[1]);
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(status[1]);
  Child child{pid, in[1], out[0]};
  if (pid < 0) {
    close_fd(status[0]);
    close_fd(child.to_child);
    close_fd(child.from_child);
    return std::nullopt;
  }
  // The status pipe closes at a successful exec, so an empty read means the
  // engine runs; an errno arrives when it could not be started.
  int err = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close_fd(status[0]);
  if (got != 0) {
    end_child(child);
    return std::nullopt;
  }
  return child;
}

void run_spawner(Spawner* spawner) {
  std::unique_lock hold(spawner->lock);
  for (;;) {
    spawner->wake.wait(hold, [&] { return !spawner->jobs.empty(); });
    SpawnJob* job = spawner->jobs.front();
    spawner->jobs.pop_front();
    hold.unlock();
    std::optional<Child> result = fork_child(*job->path);
    hold.lock();
    job->result = result;
    job->done = true;
    spawner->done.notify_all();
  }
}

Spawner& spawner() {
  // Never destroyed: request threads may still be waiting on it while the
  // program exits.
  static Spawner* const made = [] {
    // A dead engine must surface as a failed write on its pipe, not end
    // the desktop program.
    std::signal(SIGPIPE, SIG_IGN);
    auto* s = new Spawner;
    try {
      std::thread(run_spawner, s).detach();
      s->running = true;
    } catch (const std::system_error&) {
      // Engines cannot be started; every start is then refused.
    }
    return s;
  }();
  return *made;
}

}  // namespace

std::optional<Child> spawn_child(const std::string& path) {
  Spawner& s = spawner();
  if (!s.running) return std::nullopt;
  SpawnJob job;
  job.path = &path;
  std::unique_lock hold(s.lock);
  s.jobs.push_back(&job);
  s.wake.notify_one();
  s.done.wait(hold, [&] { return job.done; });
  return job.result;
}

void signal_kill(int pid) {
  if (pid > 0) ::kill(pid, SIGKILL);
}

void signal_urgent(int pid) {
  if (pid > 0) ::kill(pid, SIGURG);
}

void end_child(Child& child) {
  signal_kill(child.pid);
  close_fd(child.to_child);
  close_fd(child.from_child);
  if (child.pid > 0) {
    while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  child.pid = 0;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_exact(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool readable_now(int fd) {
  pollfd p = {fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
}

std::optional<std::string> own_folder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  path.resize(slash == 0 ? 1 : slash);
  return path;
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace desktop::platform
