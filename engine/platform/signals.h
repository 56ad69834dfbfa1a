#pragma once
// The signals the engine takes.

namespace engine::platform {

// Runs `handler` whenever the process gets SIGURG (ignored by default, so a
// sender can tell a process that does not listen without harm). Reads and
// waits the signal lands in go on where they were. The handler runs inside a
// signal handler: it may only store to lock-free atomics. false when the
// system refused.
bool on_urgent_signal(void (*handler)(int));

// A write to a pipe or socket nobody reads fails with EPIPE instead of ending
// the process by SIGPIPE.
void ignore_broken_pipes();

}  // namespace engine::platform
