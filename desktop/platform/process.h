#pragma once
// Child processes with pipes on their standard input and output, and the
// little file-system knowledge the bridge needs. No GUI code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace desktop::platform {

// A running child: its process id and the two pipe ends the parent keeps.
struct Child {
  int pid = 0;
  int to_child = -1;    // writing end of the child's standard input
  int from_child = -1;  // reading end of the child's standard output
};

// Starts `path` with no arguments, the parent's working folder and
// environment, standard input and output on new pipes and standard error
// inherited. The child is killed when the desktop process ends for any
// reason. Returns nothing when the program cannot be started.
std::optional<Child> spawn_child(const std::string& path);

// Sends SIGKILL without closing or reaping; safe on a child that has ended
// but not been reaped yet.
void signal_kill(int pid);

// Sends SIGURG (ignored unless the child listens for it); same safety as
// signal_kill.
void signal_urgent(int pid);

// Kills the child, closes both pipe ends and reaps it (no zombie is left).
void end_child(Child& child);

// Writes all bytes; false when the pipe fails (the reader has gone).
bool write_all(int fd, std::span<const std::uint8_t> bytes);

// Reads exactly `size` bytes; false on an early end or a failure.
bool read_exact(int fd, std::uint8_t* out, std::size_t size);

// True when a read would not wait: bytes are waiting, or the writer has gone.
bool readable_now(int fd);

// The folder of the running program, or nothing when it cannot be had.
std::optional<std::string> own_folder();

// True when the path names an existing file or folder.
bool path_exists(const std::string& path);

}  // namespace desktop::platform
