#pragma once
// Threads for the endpoints' requests, kept a while after their request:
// starting a thread for each request was the largest leg of a small round
// trip on the program's side of WebKit (1 to 2 ms under load). Every request
// still gets a thread of its own at once, an idle one or a new one, so a
// request waiting on a busy engine never holds up another (a transfer's
// progress or cancel beside the transfer itself).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace desktop::platform {

class RequestThreads {
 public:
  explicit RequestThreads(std::chrono::milliseconds keep = std::chrono::seconds(30)) : keep_(keep) {}
  // Must outlive its threads: the program's one is never destroyed.
  RequestThreads(const RequestThreads&) = delete;
  RequestThreads& operator=(const RequestThreads&) = delete;

  // Runs `work` on a thread of its own; false when no thread could be
  // started for it (`work` is then dropped).
  bool run(std::function<void()> work);

  // Threads alive now, busy or waiting, and of them those waiting (for tests).
  std::size_t threads();
  std::size_t waiting();

 private:
  void serve();

  const std::chrono::milliseconds keep_;  // how long an idle thread waits for work
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;   // threads waiting for work
  std::size_t alive_ = 0;  // threads started and not yet ended
};

}  // namespace desktop::platform
