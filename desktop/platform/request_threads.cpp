#include "platform/request_threads.h"

#include <system_error>
#include <thread>

namespace desktop::platform {

bool RequestThreads::run(std::function<void()> work) {
  std::lock_guard hold(lock_);
  queue_.push_back(std::move(work));
  // A waiting thread counted in idle_ may have been woken for an earlier
  // piece of work and not yet taken it: only more idle threads than pieces
  // waiting mean this one is served at once.
  if (idle_ >= queue_.size()) {
    wake_.notify_one();
    return true;
  }
  try {
    std::thread([this] { serve(); }).detach();
  } catch (const std::system_error&) {
    queue_.pop_back();
    return false;
  }
  ++alive_;
  return true;
}

std::size_t RequestThreads::threads() {
  std::lock_guard hold(lock_);
  return alive_;
}

std::size_t RequestThreads::waiting() {
  std::lock_guard hold(lock_);
  return idle_;
}

void RequestThreads::serve() {
  std::unique_lock hold(lock_);
  for (;;) {
    ++idle_;
    const bool given = wake_.wait_for(hold, keep_, [this] { return !queue_.empty(); });
    --idle_;
    if (!given) break;
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    hold.unlock();
    work();
    work = nullptr;  // its captures end here, not while the lock is held
    hold.lock();
  }
  --alive_;
}

}  // namespace desktop::platform
