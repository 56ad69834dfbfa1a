#include "core/solver/frames.h"

namespace plo {

struct Frames::Stack {
  std::vector<std::vector<float>> slots;
  std::size_t top = 0;
};

Frames::Stack& Frames::this_thread() {
  thread_local Stack stack;
  return stack;
}

Frames::Frames(std::size_t count) : stack_(this_thread()), base_(stack_.top), count_(count) {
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

std::span<const std::vector<float>> Frames::all() const { return {stack_.slots.data() + base_, count_}; }

}  // namespace plo
