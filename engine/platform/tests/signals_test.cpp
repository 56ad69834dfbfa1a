/*
 * Sends real signals to the test process itself, so a missing handler or an unignored SIGPIPE
 * could end the whole run. The handler reports through an atomic counter, which is cleared after
 * installation and before the first raise.
 */
#include "platform/signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

namespace engine::platform {
namespace {

std::atomic<int> urgent_count{0};
extern "C" void count_urgent(int) { urgent_count.fetch_add(1, std::memory_order_relaxed); }

TEST(PlatformSignals, EachUrgentSignalRunsTheHandlerAndTheProcessGoesOn) {
  ASSERT_TRUE(on_urgent_signal(count_urgent));
  urgent_count.store(0);
  // raise() returns after the handler has run in this thread.
  ASSERT_EQ(std::raise(SIGURG), 0);
  ASSERT_EQ(std::raise(SIGURG), 0);
  EXPECT_EQ(urgent_count.load(), 2);
}

TEST(PlatformSignals, AWriteNobodyReadsFailsInsteadOfEndingTheProcess) {
  ignore_broken_pipes();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // With the only reading end closed, a write raises SIGPIPE unless it is ignored.
  close(ends[0]);
  const char byte = 1;
  EXPECT_EQ(write(ends[1], &byte, 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
}

}  // namespace
}  // namespace engine::platform
