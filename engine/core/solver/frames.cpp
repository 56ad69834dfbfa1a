#include "core/solver/frames.h"

#include <deque>
#include <mutex>
#include <set>

#include "platform/per_thread.h"

namespace plo {

namespace {

// Every live stack, so that the benchmarks can weigh them.
struct Registry {
  std::mutex mutex;
  std::set<const Frames::Stack*> stacks;
};

// Never destroyed: pool threads may end after the statics of the program,
// and their stacks take themselves out of it then.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

struct Frames::Stack {
  std::deque<std::vector<float>> slots;  // a deque: growing it moves no vector
  std::size_t top = 0;

  Stack() {
    const std::lock_guard lock(registry().mutex);
    registry().stacks.insert(this);
  }
  ~Stack() {
    const std::lock_guard lock(registry().mutex);
    registry().stacks.erase(this);
  }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;
};

namespace {
struct StrategiesTag {};
}  // namespace

Frames::Stack& Frames::this_thread(FrameKind kind) {
  return kind == FrameKind::values ? engine::platform::per_thread<Stack>()
                                   : engine::platform::per_thread<Stack, StrategiesTag>();
}

std::size_t Frames::held_bytes() {
  const std::lock_guard lock(registry().mutex);
  std::size_t bytes = 0;
  for (const Stack* stack : registry().stacks)
    for (const std::vector<float>& slot : stack->slots) bytes += slot.capacity() * sizeof(float);
  return bytes;
}

Frames::Frames(std::size_t count, FrameKind kind) : stack_(this_thread(kind)), base_(stack_.top), count_(count) {
  if (stack_.slots.size() < base_ + count) stack_.slots.resize(base_ + count);
  stack_.top = base_ + count;
}

Frames::Frames(std::size_t count, std::size_t len) : Frames(count) {
  for (std::size_t i = 0; i < count; ++i) stack_.slots[base_ + i].assign(len, 0.0f);
}

Frames::~Frames() {
  PLO_CHECK(stack_.top == base_ + count_);
  stack_.top = base_;
}

std::vector<float>& Frames::vector(std::size_t i) const {
  PLO_CHECK(i < count_);
  return stack_.slots[base_ + i];
}

std::span<const std::span<const float>> Frames::all() {
  spans_.resize(count_);
  for (std::size_t i = 0; i < count_; ++i) spans_[i] = stack_.slots[base_ + i];
  return {spans_.data(), count_};
}

}  // namespace plo
