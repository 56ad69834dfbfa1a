// What one sampled walk of a preflop solver visits, counted from its tree.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace plo::preflop {

// Both preflop solvers walk with external sampling: the walking seat tries
// every action of its own decisions, every other seat's decision follows one
// sampled action. So a walk's cost is neither the tree's size nor its depth:
// it is, for each seat, the nodes on the walking seat's full subtree through
// single lines of the others. `mean` takes each other seat's action uniformly
// (the first iterations' play); `most` takes the largest branch there, which
// no strategy can exceed. A decision counts its actions, since a visit reads
// (and for the walking seat writes) a cell for each; folds and showdowns
// count one; a street change that the walk steps over counts none.
struct WalkNodes {
  std::array<double, 6> mean{};
  std::array<double, 6> most{};
};

// Fed the tree node by node in pre-order (each node before its children, a
// child's whole subtree before the next child). Holds one frame a level.
class WalkCounter {
 public:
  explicit WalkCounter(int seats) : seats_(seats) {}
  // A decision of `seat` with `children` actions.
  void decision(int seat, std::uint32_t children) { open(seat, children, children > 0 ? children : 1); }
  // A fold or showdown.
  void leaf() {
    Cost c;
    for (int s = 0; s < seats_; ++s) c.mean[s] = c.most[s] = 1;
    close(c);
  }
  // A street change with its one child, stepped over by the walk.
  void pass() { open(-1, 1, 0); }
  // The root's figures once the whole tree has been fed.
  const WalkNodes& total() const { return total_; }

 private:
  using Cost = WalkNodes;
  struct Frame {
    int seat;
    std::uint32_t children;
    std::uint32_t left;
    double own;
    Cost sum;   // children's means and mosts, summed
    Cost most;  // the largest child by `most`
  };
  void open(int seat, std::uint32_t children, double own);
  void close(Cost c);

  int seats_;
  std::vector<Frame> stack_;
  WalkNodes total_;
};

}  // namespace plo::preflop
