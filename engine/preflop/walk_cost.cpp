#include "preflop/walk_cost.h"

#include <algorithm>

namespace plo::preflop {

void WalkCounter::open(int seat, std::uint32_t children, double own) {
  if (children == 0) {
    // A decision without actions: a leaf that costs its visit.
    Cost c;
    for (int s = 0; s < seats_; ++s) c.mean[s] = c.most[s] = own;
    close(c);
    return;
  }
  stack_.push_back({seat, children, children, own, {}, {}});
}

void WalkCounter::close(Cost c) {
  for (;;) {
    if (stack_.empty()) {
      total_ = c;
      return;
    }
    Frame& f = stack_.back();
    for (int s = 0; s < seats_; ++s) {
      f.sum.mean[s] += c.mean[s];
      f.sum.most[s] += c.most[s];
      f.most.most[s] = std::max(f.most.most[s], c.most[s]);
    }
    if (--f.left > 0) return;
    // The frame is whole: its cost goes up to its parent.
    Cost done;
    const double k = static_cast<double>(f.children);
    for (int s = 0; s < seats_; ++s) {
      const bool tries_all = f.seat < 0 || f.seat == s;
      done.mean[s] = f.own + (tries_all ? f.sum.mean[s] : f.sum.mean[s] / k);
      done.most[s] = f.own + (tries_all ? f.sum.most[s] : f.most.most[s]);
    }
    stack_.pop_back();
    c = done;
  }
}

}  // namespace plo::preflop
