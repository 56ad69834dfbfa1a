// One iteration of the heads-up solver: boards in parallel, each with its own
// random state, deals and external-sampling walks over the shared tables;
// then the counters, the negative discount, the marks and the settling.
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "core/iterations.h"
#include "preflop/buckets.h"
#include "preflop/sampled/solver.h"

namespace plo::preflop {
namespace {

using sampled::Record;
using sampled::SeatHand;
using Hands = std::array<SeatHand, 2>;

// The two cell forms a walk reads and writes; chosen once per board so the
// walk's inner loops carry no form switch.
struct FullCells {
  const large::Buffer<std::uint32_t>* cells = nullptr;
  float get(std::uint64_t i) const { return std::bit_cast<float>(cells->load(i)); }
  void set(std::uint64_t i, float v, std::uint64_t&) const { cells->store(i, std::bit_cast<std::uint32_t>(v)); }
  static FullCells of(const Shared& s) { return {&s.full_cells()}; }
};
struct HalfCells {
  const large::Buffer<std::uint16_t>* cells = nullptr;
  float get(std::uint64_t i) const { return half_value(cells->load(i)); }
  void set(std::uint64_t i, float v, std::uint64_t& state) const { cells->store(i, round_half(v, state)); }
  static HalfCells of(const Shared& s) { return {&s.half_cells()}; }
};

constexpr std::uint64_t kClasses = kClassCount;

// The context of one board. A traversal allocates nothing: the per-node
// arrays are eight entries on the stack and the recursion follows the tree.
template <class RegretCells, class SumCells>
struct Walk {
  const Record* records;
  const std::uint32_t* children;
  RegretCells regrets;
  SumCells sums;
  RegretCells baseline;
  bool has_baseline;
  const ValueCells* values;
  const ActionValues* action_values;
  float t;
  float average_weight;
  float floor;
  float rate;
  std::uint8_t last_averaged_street;
  bool prune_preflop;

  // Returns the traverser's value of a node: a fixed payoff, a showdown settled by strength, or
  // the result of decide, which calls back here for the children. reach is the traverser's own
  // probability of playing to this node; the opponent's choices never enter it.
  float child_value(std::uint32_t node, int traverser, const Hands& h, float reach, bool prune,
                    std::uint64_t& state) const {
    const Record& r = records[node];
    if (r.kind == 1) return r.payoffs[traverser];
    if (r.kind == 2) {
      const std::uint32_t s = h[traverser].strength, o = h[1 - traverser].strength;
      // The two seats' results add up to minus the rake in each outcome: with payoffs of 10 for
      // both seats and a rake of 1, a win is 9, a loss -10 and a tie -0.5 apiece.
      if (s > o) return r.payoffs[1 - traverser] - r.rake;
      if (s == o) return -0.5f * r.rake;
      return -r.payoffs[traverser];
    }
    return decide(node, traverser, h, reach, prune, state);
  }

  // On the traverser's own nodes every action is walked, save pruned ones, and regrets and sums
  // are updated on the way back. On the opponent's nodes one action is sampled from the current
  // strategy, and the node itself writes only the baseline, if there is one.
  float decide(std::uint32_t node, int traverser, const Hands& h, float reach, bool prune,
               std::uint64_t& state) const {
    const Record& r = records[node];
    const int n = r.actions;
    const std::uint32_t* kids = children + r.first_child;
    float plus[sampled::kMaxActions];
    float e = 0;
    if (r.player != traverser) {
      const std::uint64_t row = r.base + h[r.player].rows[r.street] * r.stride;
      for (int a = 0; a < n; ++a) {
        const float x = regrets.get(row + a);
        plus[a] = x > 0 ? x : 0.0f;
        e += plus[a];
      }
      int chosen = n - 1;
      if (e > 0) {
        float x = uniform24(state) * e;
        for (int a = 0; a < n; ++a) {
          // Positive regrets 2, 0 and 6 give e = 8; a draw of 0.5 makes x = 4, which passes the
          // first with 2 left, cannot stop on the zero and lands on the third. The strict
          // comparison keeps a zero entry from being picked here.
          if (plus[a] > x) {
            chosen = a;
            break;
          }
          x -= plus[a];
        }
      } else {
        const float u = uniform24(state);
        chosen = std::min(n - 1, static_cast<int>(std::floor(static_cast<float>(n) * u)));
      }
      const float sampled = child_value(kids[chosen], traverser, h, reach, prune, state);
      if (!has_baseline) return sampled;
      // The baseline sits at the opponent's node but in the row of the traverser's hand, as it
      // estimates the traverser's value.
      const std::uint64_t i = r.base + h[traverser].rows[r.street] * r.stride;
      const float inv = e > 0 ? 1.0f / e : 0.0f;
      float expected = 0;
      for (int a = 0; a < n; ++a) expected += (e > 0 ? plus[a] * inv : 1.0f / static_cast<float>(n)) * baseline.get(i + a);
      const float b = baseline.get(i + chosen);
      baseline.set(i + chosen, (sampled - b) * rate + b, state);
      // b cancels out on average, since expected is the mean of the baselines under the same
      // probabilities, so the correction can lower noise without shifting the mean. Probabilities
      // 0.75 and 0.25 with baselines 4 and 8 give expected 5; a sample of 9 on the second action
      // returns 6.
      return (expected + sampled) - b;
    }

    const std::uint64_t row = r.base + h[traverser].rows[r.street] * r.stride;
    float regret[sampled::kMaxActions];
    for (int a = 0; a < n; ++a) {
      regret[a] = regrets.get(row + a);
      plus[a] = regret[a] > 0 ? regret[a] : 0.0f;
      e += plus[a];
    }
    float sigma[sampled::kMaxActions];
    if (e > 0) {
      const float inv = 1.0f / e;
      for (int a = 0; a < n; ++a) sigma[a] = plus[a] * inv;
    } else {
      for (int a = 0; a < n; ++a) sigma[a] = 1.0f / static_cast<float>(n);
    }
    // The uniform is drawn whenever the setting allows pruning here, so the
    // random stream is the same whether or not the row can be pruned; a row
    // without positive regret plays uniformly and is never pruned (skipping an
    // action with positive probability would bias the value and the regrets).
    bool pruning = prune && (r.street > 0 || prune_preflop) && uniform24(state) < 0.95f;
    pruning = pruning && e > 0;
    float v_a[sampled::kMaxActions];
    std::uint8_t explored[sampled::kMaxActions];
    float v = 0;
    // Regret steps are weighted by t, so the cutoff grows with it: at t = 1000 it is -20000.
    const float threshold = -20.0f * t;
    for (int a = 0; a < n; ++a) {
      // A skipped action has negative regret, hence probability 0, so leaving it out does not
      // change v.
      if (pruning && regret[a] < threshold) {
        explored[a] = 0;
        v_a[a] = 0;
        continue;
      }
      explored[a] = 1;
      v_a[a] = child_value(kids[a], traverser, h, reach * sigma[a], prune, state);
      v += sigma[a] * v_a[a];
    }
    const bool averaged = r.street <= last_averaged_street;
    for (int a = 0; a < n; ++a) {
      // The cell is read again because other boards may have changed it while the children were
      // walked. Action values 4 and 0 at 0.75 and 0.25 give v = 3, so with t = 10 the regrets move
      // by 10 and -30 unless the floor stops them.
      if (explored[a]) regrets.set(row + a, std::max((v_a[a] - v) * t + regrets.get(row + a), floor), state);
      if (averaged) sums.set(row + a, sigma[a] * reach * average_weight + sums.get(row + a), state);
    }
    if (r.street == 0) {
      const std::uint64_t cls = h[traverser].rows[0];
      // The class mean has to be updated before the action values, which take the fraction x as
      // their weight. x is 1 on the first update of a cell, and add then overwrites the code
      // rather than averaging.
      const float x = values->update(cls + static_cast<std::uint64_t>(r.preflop) * kClasses, v, average_weight);
      action_values->add(static_cast<std::size_t>(r.preflop), cls, std::span<const float>(v_a, n),
                         std::span<const std::uint8_t>(explored, n), x, state);
    }
    return v;
  }
};

// Copies settings and borrows pointers into the solver, so the walk must not outlive it, and t has
// to be set before this call.
template <class RegretCells, class SumCells>
Walk<RegretCells, SumCells> make_walk(const SampledSolver& s) {
  const SampledConfig& c = s.config;
  Walk<RegretCells, SumCells> w{};
  w.records = s.records.data();
  w.children = s.child_list.data();
  w.regrets = RegretCells::of(s.regrets);
  w.sums = SumCells::of(s.sums);
  w.has_baseline = s.baseline.has_value();
  if (w.has_baseline) w.baseline = RegretCells::of(*s.baseline);
  w.values = &s.preflop_value_cells;
  w.action_values = &s.action_values;
  w.t = s.t;
  // Without a power the average is weighted linearly; with a power of 2, an iteration at t = 100
  // weighs 10000.
  w.average_weight = c.average_power ? std::pow(s.t, *c.average_power) : s.t;
  // The floor deepens with t as the regret steps do; minus infinity makes the max in decide do
  // nothing.
  w.floor = c.regret_floor ? -*c.regret_floor * s.t : -std::numeric_limits<float>::infinity();
  w.rate = c.baseline ? *c.baseline : 0.0f;
  w.last_averaged_street = c.postflop_average ? 3 : 0;
  w.prune_preflop = c.prune_preflop;
  return w;
}

// Deals one board and returns each seat's summed traversal values. Whichever dealing mode is set,
// each seat is traverser exactly c.deals times, which the division in iterate relies on.
template <class RegretCells, class SumCells>
std::array<double, 2> board_body(SampledSolver& solver, std::uint64_t b, std::uint64_t seed, bool prune) {
  const SampledConfig& c = solver.config;
  // The stream depends on the board index and the iteration's seed, not on the thread that picks
  // up the board.
  std::uint64_t state = b * 0xd1b54a32d192ed03ULL ^ seed ^ 0xa5a5;
  const std::uint64_t packed = SampledSolver::deal_board(state);
  std::array<Card, 5> cards{};
  for (int i = 0; i < 5; ++i) cards[i] = static_cast<Card>(packed >> (8 * i));
  const Grain& grain = c.postflop.grain;
  const BoardData data = BoardData::build(cards, grain, solver.flop_table);
  const Walk<RegretCells, SumCells> walk = make_walk<RegretCells, SumCells>(solver);
  const Classes& classes = *solver.classes;

  std::array<double, 2> sums{0, 0};
  auto traverse = [&](int s, const Hands& h) {
    const float v = walk.child_value(0, s, h, 1.0f, prune, state);
    sums[s] += static_cast<double>(v);
  };
  const sampled::ControlVariate* cv = solver.control_variate.get();
  auto correct = [&](int s, const Hands& h) {
    if (cv) solver.correct(*cv, s, h, 0, 1.0f, state);
  };
  auto draw_pair = [&]() {
    const std::array<Card, 4> h0 = BoardData::random_hand(data.mask, state);
    CardSet dead = data.mask;
    for (Card x : h0) dead |= card_bit(x);
    const std::array<Card, 4> h1 = BoardData::random_hand(dead, state);
    return Hands{SampledSolver::deal(data, grain, classes, h0), SampledSolver::deal(data, grain, classes, h1)};
  };

  const std::uint64_t traversals = 2 * std::uint64_t{c.deals};
  if (c.fresh_deals && c.chain_deals) {
    // In a chain each new hand plays first as the opponent, then as the next traverser: hand 0
    // traverses against hand 1, hand 1 against hand 2. Two deals make 4 traversals from 5 hands
    // instead of 8.
    SeatHand a = SampledSolver::seat(grain, classes, data, state, 0);
    for (std::uint64_t i = 0; i < traversals; ++i) {
      const SeatHand next = SampledSolver::seat(grain, classes, data, state, a.cards);
      const int s = static_cast<int>(i % 2);
      Hands h;
      h[s] = a;
      h[1 - s] = next;
      traverse(s, h);
      a = next;
    }
  } else if (c.fresh_deals) {
    for (std::uint64_t i = 0; i < traversals; ++i) {
      const Hands h = draw_pair();
      const int s = static_cast<int>(i % 2);
      traverse(s, h);
      correct(s, h);
    }
  } else if (c.deals > 0) {
    Hands pair = draw_pair();
    for (std::uint32_t i = 0; i < c.deals; ++i) {
      const Hands h = pair;
      // The next pair is drawn before this one is walked, and none after the last; moving the draw
      // would change the random stream of the whole board.
      if (i + 1 < c.deals) pair = draw_pair();
      const int s = static_cast<int>(i % 2);
      traverse(s, h);
      correct(s, h);
      traverse(1 - s, h);
      correct(1 - s, h);
    }
  }
  return sums;
}

template <class RegretCells, class SumCells>
void run_boards(SampledSolver& solver, std::uint64_t seed, bool prune, std::vector<std::array<double, 2>>& out) {
  // Every board a task of its own, as the bound on what one core walks in
  // an iteration counts them: an idle thread takes the next board, never a
  // range of them.
  tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, out.size(), 1),
                    [&](const tbb::blocked_range<std::uint64_t>& range) {
                      for (std::uint64_t b = range.begin(); b != range.end(); ++b)
                        out[b] = board_body<RegretCells, SumCells>(solver, b, seed, prune);
                    },
                    tbb::simple_partitioner());
}

}  // namespace

float SampledSolver::traverse(int traverser, const Hands& hands, bool prune, std::uint64_t& state) {
  switch (config.precision) {
    case Precision::full:
      return make_walk<FullCells, FullCells>(*this).child_value(0, traverser, hands, 1.0f, prune, state);
    case Precision::half_regrets:
      return make_walk<HalfCells, FullCells>(*this).child_value(0, traverser, hands, 1.0f, prune, state);
    default:
      return make_walk<HalfCells, HalfCells>(*this).child_value(0, traverser, hands, 1.0f, prune, state);
  }
}

std::uint64_t SampledSolver::deal_board(std::uint64_t& state) {
  std::uint64_t packed = 0;
  CardSet taken = 0;
  for (int i = 0; i < 5; ++i) {
    Card c;
    do c = draw_card(state);
    while (taken & card_bit(c));
    taken |= card_bit(c);
    // The first card lands in the low byte, so 3 then 7 starts as 0x0703, the order in which
    // board_body unpacks them.
    packed |= std::uint64_t{c} << (8 * i);
  }
  return packed;
}

sampled::SeatHand SampledSolver::deal(const BoardData& board, const Grain& grain, const Classes& classes,
                                      const std::array<Card, 4>& hand) {
  const HandBuckets b = board.hand(hand.data());
  const GrainCounts counts = grain_counts(grain);
  SeatHand out;
  out.rows[0] = classes.class_of[hand_index(hand)];
  // Row numbers run group by group: group 4 with 100 rows a group and bucket 7 is row 407.
  out.rows[1] = board.flop_group * counts.rows[0] + b.flop;
  out.rows[2] = board.turn_group * counts.rows[1] + b.turn;
  out.rows[3] = board.river_group * counts.rows[2] + b.river;
  out.strength = b.strength;
  for (Card c : hand) out.cards |= card_bit(c);
  return out;
}

sampled::SeatHand SampledSolver::seat(const Grain& grain, const Classes& classes, const BoardData& board,
                                      std::uint64_t& state, CardSet dead) {
  return deal(board, grain, classes, BoardData::random_hand(dead | board.mask, state));
}

void SampledSolver::iterate() {
  // The count stays at its top rather than wrap to 0 (the service says why).
  if (iteration >= kMostIterations) return;
  // Starting from 1 when warm is 0 keeps the first iteration's weights above 0.
  t = static_cast<float>(std::uint64_t{iteration} + warm + 1);
  const std::uint64_t seed = std::uint64_t{iteration} * 0x9e3779b97f4a7c15ULL ^ config.seed;
  // Chained fresh deals never correct, so they need no snapshot.
  const bool corrects = !(config.fresh_deals && config.chain_deals);
  if (config.control_variate && corrects && iteration % 4 == 0) snapshot(seed);
  // Pruning waits until enough deals have been counted for regrets to mean something: 100 deals on
  // 1000 boards reach the limit after 100 iterations.
  const bool prune = config.prune && deal_counter >= 10'000'000;

  std::vector<std::array<double, 2>> sums(config.boards);
  switch (config.precision) {
    case Precision::full: run_boards<FullCells, FullCells>(*this, seed, prune, sums); break;
    case Precision::half_regrets: run_boards<HalfCells, FullCells>(*this, seed, prune, sums); break;
    default: run_boards<HalfCells, HalfCells>(*this, seed, prune, sums); break;
  }
  std::array<double, 2> total{0, 0};
  for (const auto& s : sums) {
    total[0] += s[0];
    total[1] += s[1];
  }
  const double deals = static_cast<double>(config.deals) * static_cast<double>(config.boards);
  value = {total[0] / deals, total[1] / deals};
  const std::uint64_t grown = deals >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(deals);
  // Saturating matters because a wrapped counter would switch pruning off again.
  deal_counter = deal_counter > UINT64_MAX - grown ? UINT64_MAX : deal_counter + grown;
  ++iteration;
  if (config.negative_discount && config.negative_discount->every != 0 &&
      iteration % config.negative_discount->every == 0)
    regrets.scale_negative(config.negative_discount->factor);
  if (iteration >= next_mark) take_mark();
}

void SampledSolver::take_mark() {
  sampled::Mark mark;
  mark.iteration = iteration;
  // Strategies are stored in the order of preflop_nodes, and settling_change finds them by the
  // preflop index of the record, so the two orders must agree.
  for (std::uint32_t node : preflop_nodes()) mark.strategies.push_back(preflop_strategy(node));
  marks.push_back(std::move(mark));
  next_mark = next_mark_after(iteration);
  if (marks.size() >= 3) {
    const sampled::Mark& newer = marks.back();
    // Taken before the oldest mark is dropped: with marks A, B, C and D, D is measured against B,
    // then A goes, leaving three.
    const sampled::Mark& older = marks[marks.size() - 3];
    settling = Settling{settling_change(newer, older), newer.iteration, older.iteration};
    if (marks.size() > 3) marks.erase(marks.begin());
  }
}

// Average distance between two marks' strategies over the preflop tree, from 0 for equal to 1 for
// disjoint, each class weighted by its size and by the acting seat's own reach under the newer
// strategy.
double SampledSolver::settling_change(const sampled::Mark& newer, const sampled::Mark& older) const {
  struct Item {
    std::uint32_t node;
    std::array<std::vector<float>, 2> reach;
  };
  std::vector<Item> stack;
  stack.push_back({0, {std::vector<float>(kClasses, 1.0f), std::vector<float>(kClasses, 1.0f)}});
  double weight = 0, distance = 0;
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    const sampled::Node& node = nodes[item.node];
    if (node.kind != sampled::Kind::kDecision || node.street != 0) continue;
    const int p = node.seat;
    const std::size_t k = static_cast<std::size_t>(records[item.node].preflop);
    const std::vector<float>& n = newer.strategies[k];
    const std::vector<float>& o = older.strategies[k];
    const std::size_t actions = node.children.size();
    for (std::uint64_t c = 0; c < kClasses; ++c) {
      const double w = static_cast<double>(classes->class_size[c]) * static_cast<double>(item.reach[p][c]);
      if (w == 0) continue;
      float d = 0;
      for (std::size_t a = 0; a < actions; ++a) d += std::fabs(n[a * kClasses + c] - o[a * kClasses + c]);
      weight += w;
      // Half the summed differences: 0.5 and 0.5 against 0.8 and 0.2 sum to 0.6 and give 0.3.
      distance += w * static_cast<double>(0.5f * d);
    }
    for (std::size_t i = 0; i < actions; ++i) {
      Item child{node.children[i], item.reach};
      for (std::uint64_t c = 0; c < kClasses; ++c) child.reach[p][c] *= n[i * kClasses + c];
      stack.push_back(std::move(child));
    }
  }
  return weight > 0 ? distance / weight : 0.0;
}

}  // namespace plo::preflop
