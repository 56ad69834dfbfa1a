/*
 * Keeps one process-wide flag: the signal handler or note_request_waiting raises it and
 * clear_request_waiting lowers it, so several raises before a clear count as one.
 */
#include "host/waiting.h"

#include <atomic>

#include "platform/signals.h"

namespace engine {
namespace {

// No other data is published through the flag, so relaxed order is enough.
std::atomic<bool> waiting{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void on_urgent(int) { waiting.store(true, std::memory_order_relaxed); }

}  // namespace

void listen_for_waiting_requests() {
  static const bool installed = platform::on_urgent_signal(on_urgent);
  (void)installed;
}

bool request_waiting() { return waiting.load(std::memory_order_relaxed); }

void note_request_waiting() { waiting.store(true, std::memory_order_relaxed); }

void clear_request_waiting() { waiting.store(false, std::memory_order_relaxed); }

}  // namespace engine
