#include "platform/request_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using desktop::platform::RequestThreads;
using namespace std::chrono_literals;

// Each test's pool lives to the end of the program, as the program's own does,
// and is left with no thread: a thread ending touches the pool's lock last.
void drain(RequestThreads& threads) {
  for (int i = 0; i < 2000 && threads.threads() > 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(threads.threads(), 0u);
}

// A request stuck on a busy engine must never hold up another: each piece of
// work starts at once, whatever the others do.
TEST(RequestThreads, EveryRequestStartsAtOnceWhileOthersAreBlocked) {
  static RequestThreads threads(50ms);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  constexpr int kBlocked = 5;
  std::atomic<int> started{0};
  for (int i = 0; i < kBlocked; ++i)
    ASSERT_TRUE(threads.run([&started, released] {
      ++started;
      released.wait();
    }));
  // Counted while it runs: once done, its thread may idle past the keep and end.
  std::promise<std::size_t> served;
  ASSERT_TRUE(threads.run([&served] { served.set_value(threads.threads()); }));
  std::future<std::size_t> count = served.get_future();
  ASSERT_EQ(count.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(count.get(), kBlocked + 1u);
  while (started < kBlocked) std::this_thread::sleep_for(1ms);
  release.set_value();
  drain(threads);
}

// Requests one after another reuse the waiting thread instead of starting one each.
TEST(RequestThreads, RequestsOneAfterAnotherReuseAThread) {
  // Kept longer than a loaded machine takes to put the thread back to waiting.
  static RequestThreads threads(2s);
  for (int i = 0; i < 50; ++i) {
    std::promise<void> done;
    ASSERT_TRUE(threads.run([&done] { done.set_value(); }));
    done.get_future().wait();
    // A request that comes before the last one's thread is back waiting
    // rightly gets a new thread; wait, so that only reuse is counted.
    for (int w = 0; w < 2000 && threads.waiting() < threads.threads(); ++w) std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(threads.threads(), 1u);
  drain(threads);
}

TEST(RequestThreads, IdleThreadsEndAfterTheirKeepAndNewWorkStillRuns) {
  static RequestThreads threads(20ms);
  std::promise<void> first;
  ASSERT_TRUE(threads.run([&first] { first.set_value(); }));
  first.get_future().wait();
  drain(threads);
  std::promise<void> second;
  ASSERT_TRUE(threads.run([&second] { second.set_value(); }));
  EXPECT_EQ(second.get_future().wait_for(10s), std::future_status::ready);
  drain(threads);
}

}  // namespace
