/*
 * Sets how the whole process, not one thread, takes two signals; a later call for the same signal
 * replaces the earlier setting.
 */
#include "platform/signals.h"

#include <csignal>

namespace engine::platform {

bool on_urgent_signal(void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(SIGURG, &sa, nullptr) == 0;
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace engine::platform
