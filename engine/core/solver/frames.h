#pragma once
// Value, reach and strategy vectors of the tree recursions, lent by the
// calling thread as a stack. A recursion takes its vectors on entry and gives
// them back on exit, so the stack's depth follows the tree's and its vectors
// are reused by every node at the same depth: once the deepest line has been
// walked, the walks allocate nothing.
//
// Work stealing nests correctly: a thread that waits for its tasks may run a
// stolen task, which takes vectors above the waiting frame's and gives them
// back before the wait ends (so a thread's deepest stack can be deeper than
// the tree, and may first come after many walks). The stack never moves a vector it holds, so a
// vector, its spans and a frame's list of spans stay valid while the frame
// lives, whatever is taken above it (as long as the vector is not resized).

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/fatal.h"

namespace plo {

// A short list kept inline up to N entries; only a longer one (a decision
// with more than N actions) goes to the heap.
template <class T, std::size_t N>
class SmallList {
 public:
  SmallList() = default;
  explicit SmallList(std::size_t size) { resize(size); }
  SmallList(const SmallList&) = delete;
  SmallList& operator=(const SmallList&) = delete;

  void resize(std::size_t size) {
    if (size > N) {
      if (size_ <= N) heap_.assign(inline_.begin(), inline_.begin() + size_);
      heap_.resize(size);
    } else if (size_ > N) {
      std::copy(heap_.begin(), heap_.begin() + size, inline_.begin());
    }
    size_ = size;
  }
  void push_back(const T& value) {
    resize(size_ + 1);
    (*this)[size_ - 1] = value;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return size_ > N ? heap_.data() : inline_.data(); }
  const T* data() const { return size_ > N ? heap_.data() : inline_.data(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

 private:
  std::array<T, N> inline_{};
  std::vector<T> heap_;
  std::size_t size_ = 0;
};

// Strategies (actions x hands) come from a stack of their own: sharing one
// with the value vectors (hands) would let every slot grow to the size of a
// strategy, several times what most of its uses need.
enum class FrameKind { values, strategies };

class Frames {
 public:
  // `count` vectors of `len` zeros.
  Frames(std::size_t count, std::size_t len);
  // `count` vectors with whatever they held, for a callee that sizes and
  // fills them.
  explicit Frames(std::size_t count, FrameKind kind = FrameKind::values);
  ~Frames();
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;

  std::span<float> operator[](std::size_t i) const { return vector(i); }
  // Vector i itself, to be sized and filled.
  std::vector<float>& vector(std::size_t i) const;
  // Spans of all vectors as they are now, for the decision passes; valid
  // while the frame lives and its vectors keep their sizes.
  std::span<const std::span<const float>> all();

  // Bytes held by every thread's stacks, for the benchmarks. Call it while
  // no walk runs.
  static std::size_t held_bytes();

  struct Stack;  // one thread's vectors of one kind (frames.cpp)

 private:
  static Stack& this_thread(FrameKind kind);
  Stack& stack_;
  std::size_t base_;
  std::size_t count_;
  SmallList<std::span<const float>, 16> spans_;
};

}  // namespace plo
