#include "host/waiting.h"

#include <atomic>
#include <csignal>

namespace engine {
namespace {

std::atomic<bool> waiting{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void on_urgent(int) { waiting.store(true, std::memory_order_relaxed); }

}  // namespace

void listen_for_waiting_requests() {
  static const bool installed = [] {
    struct sigaction sa = {};
    sa.sa_handler = on_urgent;
    sigemptyset(&sa.sa_mask);
    // Reads and waits the signal lands in go on where they were.
    sa.sa_flags = SA_RESTART;
    return sigaction(SIGURG, &sa, nullptr) == 0;
  }();
  (void)installed;
}

bool request_waiting() { return waiting.load(std::memory_order_relaxed); }

void note_request_waiting() { waiting.store(true, std::memory_order_relaxed); }

void clear_request_waiting() { waiting.store(false, std::memory_order_relaxed); }

}  // namespace engine
