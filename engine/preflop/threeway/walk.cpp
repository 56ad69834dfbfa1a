// The deal, the sampled walk and the iteration around it.

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/iterations.h"
#include "core/solver/parallel.h"
#include "preflop/threeway/cells.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {

namespace {

// Turns the 16-bit probabilities kept in marks back into the range 0 to 1.
constexpr float kInverse65535 = 1.5259022e-5f;

// Folds v into a running mean weighted by t: one 64-bit compare-and-swap
// loop, so concurrent walks never tear the (mean, weight) pair.
void fold_value(const large::Buffer<std::uint64_t>& values, std::uint64_t index, float v, float t) {
  std::atomic_ref<std::uint64_t> cell = values.cell(index);
  std::uint64_t old = cell.load(std::memory_order_relaxed);
  for (;;) {
    const float m = std::bit_cast<float>(static_cast<std::uint32_t>(old));
    const float w = std::bit_cast<float>(static_cast<std::uint32_t>(old >> 32));
    const float w2 = w + t;
    // With no weight there is nothing to divide by, so the cell stays as it is; the negated test
    // also stops a NaN weight.
    if (!(w2 > 0)) return;
    // A mean of 2 with weight 1, given v = 5 with t = 2, becomes 2 + 3 * 2/3 = 4 with weight 3.
    const float m2 = m + (v - m) * (t / w2);
    const std::uint64_t next =
        std::uint64_t{std::bit_cast<std::uint32_t>(m2)} | std::uint64_t{std::bit_cast<std::uint32_t>(w2)} << 32;
    // A failed exchange reloads old, so the next pass folds v into the newer mean. Relaxed order
    // is enough because the whole pair sits in this one word.
    if (cell.compare_exchange_weak(old, next, std::memory_order_relaxed)) return;
  }
}

// The walks of one batch with one pairing of cell formats. Recursive; the
// depth is the betting depth of the game (a few dozen at most). Arrays of at
// most eight actions live on the stack: nothing is allocated in a walk.
template <class R, class S>
struct Walk {
  const ThreeWaySolver& sv;
  R regrets;
  S sums;
  // The iteration's weight, its number counted from 1, so later iterations weigh more in regrets,
  // sums and values.
  float t;

  // Gives the value of a child to seat p. The meaning of amounts depends on the kind: at a fold it
  // is p's finished result, at a showdown it is what p loses, or what comes off p's share of the
  // pot.
  float child_value(std::uint32_t child, int p, const Deal& deal, float reach, std::uint64_t& state) const {
    const Step& c = sv.steps[child];
    switch (c.kind) {
      case StepKind::decision:
        return decide(child, p, deal, reach, state);
      case StepKind::fold:
        return c.amounts[p];
      case StepKind::showdown:
        break;
    }
    if (!(c.active >> p & 1)) return -c.amounts[p];
    // Only seats whose bit is set in active compete; a folded hand may be stronger and must not
    // count.
    std::uint32_t best = 0;
    for (int s = 0; s < sv.players; ++s)
      if (c.active >> s & 1) best = std::max(best, deal.strength[s]);
    if (deal.strength[p] != best) return -c.amounts[p];
    int holders = 0;
    for (int s = 0; s < sv.players; ++s) holders += (c.active >> s & 1) && deal.strength[s] == best;
    // Equal hands split the pot: 12 between two holders, with 4 in amounts, is worth 6 - 4 = 2.
    return c.pot / static_cast<float>(holders) - c.amounts[p];
  }

  // Files the value under p's own flop class whichever seat is acting, which is how each seat
  // comes to have values at a node.
  void fold_flop(const Step& n, int p, const Deal& deal, float v) const {
    if (n.street == 1) fold_value(sv.values, n.value_offset + sv.value_bases[p] + deal.table_rows[p][0], v, t);
  }

  // One decision of a sampled walk for seat p. At p's own nodes every action is explored and the
  // regrets and sums are updated; at another seat's node one action is drawn from that seat's
  // current strategy and nothing of that seat is updated. The result is always p's value.
  float decide(std::uint32_t node, int p, const Deal& deal, float reach, std::uint64_t& state) const {
    const Step& n = sv.steps[node];
    const int s = n.seat;
    const int k = n.actions;
    if (n.lock != kNone) {
      const float* q = &sv.locks[n.lock].rows[deal.table_rows[s][0] * k];
      if (!std::isnan(q[0])) return locked(node, p, deal, reach, state, q);
    }
    const std::uint64_t base = n.start + deal.table_rows[s][n.street - 1] * n.stride;
    std::array<float, kMaxActions> r{};
    float h = 0;
    for (int a = 0; a < k; ++a) {
      r[a] = std::max(regrets.get(base + a), 0.0f);
      h += r[a];
    }
    const std::uint32_t* kids = &sv.children[n.first_child];
    float v = 0;
    if (s == p) {
      std::array<float, kMaxActions> sigma{}, va{};
      const float inv = h > 0 ? 1 / h : 0;
      for (int a = 0; a < k; ++a) sigma[a] = h > 0 ? r[a] * inv : 1.0f / static_cast<float>(k);
      for (int a = 0; a < k; ++a) {
        // reach carries only p's own probabilities. The other seats' choices are already accounted
        // for by sampling them.
        va[a] = child_value(kids[a], p, deal, reach * sigma[a], state);
        v += sigma[a] * va[a];
      }
      if (n.aim != kNone) {
        const std::vector<float>& o = sv.aims[n.aim].offsets;
        float mean = 0;
        for (int a = 0; a < k; ++a) mean += sigma[a] * o[a];
        // The offsets are centred on their mean under sigma, so the sigma-weighted regret changes
        // still sum to zero. With an even split, offsets 1 and 0 and a pot of 10, the actions get
        // +5 and -5. v was computed before this, so steering bends the regrets but not the value
        // passed up.
        for (int a = 0; a < k; ++a) va[a] += (o[a] - mean) * n.pot;
      }
      for (int a = 0; a < k; ++a) {
        regrets.add(base + a, (va[a] - v) * t, state);
        sums.add(base + a, sigma[a] * reach * t, state);
      }
    } else {
      const float f = uniform24(state);
      // The last action is the fallback when rounding lets the loop finish without a hit. Regrets
      // 1, 0, 3 with f = 0.5 start at x = 2, drop to 1, stay at 1, and pick the third. The strict
      // comparison keeps the loop from picking an action with zero regret.
      int chosen = k - 1;
      if (h > 0) {
        float x = h * f;
        for (int a = 0; a < k; ++a) {
          if (r[a] > x) {
            chosen = a;
            break;
          }
          x -= r[a];
        }
      } else {
        // The cap covers a product that rounds up to k.
        chosen = std::min(static_cast<int>(f * static_cast<float>(k)), k - 1);
      }
      v = child_value(kids[chosen], p, deal, reach, state);
    }
    fold_flop(n, p, deal, v);
    return v;
  }

  // The counterpart of decide for a class with a fixed strategy q. No regrets change here, but p's
  // sums still grow by q, and the value is filed as usual.
  float locked(std::uint32_t node, int p, const Deal& deal, float reach, std::uint64_t& state, const float* q) const {
    const Step& n = sv.steps[node];
    const int k = n.actions;
    const std::uint32_t* kids = &sv.children[n.first_child];
    float v = 0;
    if (n.seat == p) {
      // Actions that the lock never plays add nothing to v, so their subtrees are skipped.
      for (int a = 0; a < k; ++a)
        if (q[a] > 0) v += q[a] * child_value(kids[a], p, deal, reach * q[a], state);
      const std::uint64_t base = n.start + deal.table_rows[n.seat][0] * n.stride;
      for (int a = 0; a < k; ++a) sums.add(base + a, q[a] * reach * t, state);
    } else {
      // f is used unscaled, which relies on q summing to 1; the last action takes up any rounding
      // gap.
      float f = uniform24(state);
      int chosen = k - 1;
      for (int a = 0; a < k; ++a) {
        if (q[a] > f) {
          chosen = a;
          break;
        }
        f -= q[a];
      }
      v = child_value(kids[chosen], p, deal, reach, state);
    }
    fold_flop(n, p, deal, v);
    return v;
  }

  // The traverser's value from the root.
  float root(int p, const Deal& deal, std::uint64_t& state) const {
    if (sv.steps[0].kind == StepKind::decision) return decide(0, p, deal, 1.0f, state);
    return child_value(0, p, deal, 1.0f, state);
  }
};

}  // namespace

// Draws one hand per seat, then a turn and a river that miss them all, and works out up front
// every table row and strength the walk will need.
Deal ThreeWaySolver::deal(std::uint64_t& state) const {
  Deal d;
  CardSet used = 0;
  for (int s = 0; s < players; ++s) {
    const Hands& h = hands[s];
    const std::size_t i = alias_draw(h.keep, h.alias, state);
    // A clash throws away all the hands, not just the latest one. Redrawing a single seat would
    // favour the hands of the seats drawn earlier over their true joint weights.
    if (h.masks[i] & used) {
      // The build made sure some clash-free set of hands exists.
      used = 0;
      // The loop's increment brings this back to seat 0.
      s = -1;
      continue;
    }
    used |= h.masks[i];
    d.hand[s] = i;
  }
  const Runouts& r = runout_data;
  std::uint64_t ct = splitmix64(state) % kLive;
  while (used & card_bit(r.live[ct])) ct = splitmix64(state) % kLive;
  std::uint64_t cr = splitmix64(state) % kLive;
  while ((used & card_bit(r.live[cr])) || cr == ct) cr = splitmix64(state) % kLive;
  // The same block sizes as in row(); change both together.
  const std::uint64_t turn_rows = 9ull * config.grades.turn;
  const std::uint64_t river_rows = 2ull * config.grades.river;
  const std::uint64_t id = r.runout_id[ct * kLive + cr];
  const StreetBuckets& turn = r.turn[ct];
  const StreetBuckets& river = r.river[std::min(ct, cr) * kLive + std::max(ct, cr)];
  for (int s = 0; s < players; ++s) {
    const Hands& h = hands[s];
    const Card* cards = h.cards[d.hand[s]].data();
    d.table_rows[s][0] = h.classes[d.hand[s]];
    d.table_rows[s][1] = r.turn_class[ct] * turn_rows + turn.of(cards).first;
    // The bucket picks the row to play from, while the exact strength is kept for the showdown.
    const auto [bucket, strength] = river.of(cards);
    d.table_rows[s][2] = id * river_rows + bucket;
    d.strength[s] = strength;
  }
  return d;
}

// One action's probability under the current regrets, not the average strategy; uniform when no
// regret is positive.
float ThreeWaySolver::row_now(std::uint64_t row, std::uint32_t node, int action) const {
  const Step& n = steps[node];
  const std::uint64_t base = n.start + row * n.stride;
  float g = 0;
  for (int a = 0; a < n.actions; ++a) g += std::max(regrets.get(base + a), 0.0f);
  if (g > 0) return std::max(regrets.get(base + action), 0.0f) / g;
  return 1.0f / static_cast<float>(n.actions);
}

// Runs all batches against the shared tables, then does the bookkeeping on its own: seat values,
// counters, rescaling, steering and marks.
void ThreeWaySolver::iterate() {
  // The count stays at its top rather than wrap to 0 (the service says why).
  if (iterations >= kMostIterations) return;
  const std::uint32_t i = iterations;
  weight = static_cast<float>(i) + 1.0f;
  const std::uint64_t seed_i = std::uint64_t{i} * 0x9e3779b97f4a7c15ULL ^ config.seed;
  const std::uint32_t batches = config.batches, walks = config.walks;
  std::vector<std::array<double, 3>> batch_sums(batches);
  with_cells(regrets, sums, [&](auto r, auto s) {
    const Walk<decltype(r), decltype(s)> walk{*this, r, s, weight};
    // Every batch a task of its own, as the bound on what one core walks in
    // an iteration counts them: an idle thread takes the next batch, never a
    // range of them.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, batches, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t b = range.begin(); b != range.end(); ++b) {
            // Seeded from the batch number and the iteration, so the starting state does not
            // depend on which thread takes the batch.
            std::uint64_t state = b * 0xd1b54a32d192ed03ULL ^ seed_i ^ 0x7e57;
            std::array<double, 3> total{};
            for (std::uint32_t w = 0; w < walks; ++w) {
              // Seats take turns as the traverser: with three players, walks 0, 3, 6 and so on
              // belong to seat 0.
              const int p = static_cast<int>(w % static_cast<std::uint32_t>(players));
              const Deal d = deal(state);
              total[p] += walk.root(p, d, state);
            }
            batch_sums[b] = total;
          }
        },
        tbb::simple_partitioner());
  });
  // Walks per seat over all batches: 300 walks, 3 players and 4 batches give 400. This counts on
  // walks being a multiple of players.
  const double divisor = static_cast<double>(walks) / players * batches;
  for (int p = 0; p < players; ++p) {
    double sum = 0;
    for (const auto& b : batch_sums) sum += b[p];
    const double estimate = starting_share + sum / divisor;
    // A moving average that keeps 95% of the old value; the first estimate is taken whole because
    // there is nothing to blend with.
    seat_values[p] = i == 0 ? estimate : seat_values[p] * 0.95 + estimate * (1 - 0.95);
  }
  total_walks += std::uint64_t{batches} * walks;
  // Must come before steer and take_mark, which both read iterations as the count of finished
  // iterations.
  iterations = i + 1;
  // Rescaling waits until the parallel part is over, when no walk is using the cells.
  if (Compact* c = regrets.compact_part(); c != nullptr && c->overflow()) c->rescale(seed_i ^ 0x51ed270b);
  if (!aims.empty()) steer();
  if (iterations >= next_mark) take_mark();
}

// For each aim, estimates how often the seat now takes each action at the node, then shifts the
// offsets by the gap to the target. decide applies them in the next iteration.
void ThreeWaySolver::steer() {
  const std::uint32_t i = iterations - 1;
  std::vector<std::vector<float>> current(aims.size());
  for_each_index(aims.size(), true, [&](std::size_t k) {
    const Aim& aim = aims[k];
    const std::uint32_t n = aim.node;
    const int s = steps[n].seat;
    const int actions = steps[n].actions;
    const Hands& h = hands[s];
    const std::size_t m = std::min<std::size_t>(h.class_count(), 2048);
    // Seeding by iteration and node makes the draws independent of the order in which the aims
    // run.
    std::uint64_t state = (std::uint64_t{i} + 1) * 0x9e3779b97f4a7c15ULL ^ n;
    std::array<double, kMaxActions> sum{};
    double total = 0;
    for (std::size_t draw = 0; draw < m; ++draw) {
      const std::uint32_t c = h.classes[alias_draw(h.keep, h.alias, state)];
      float rho = 1;
      // Climbs to the root, multiplying only this seat's own choices. The hand's weight is left
      // out because the draw already follows it. The class c serves as the row throughout, so
      // these decisions have to be on street 1.
      for (std::uint32_t x = n; parent[x] >= 0 && rho > 0; x = static_cast<std::uint32_t>(parent[x])) {
        const std::uint32_t up = static_cast<std::uint32_t>(parent[x]);
        if (steps[up].kind == StepKind::decision && steps[up].seat == s) rho *= row_now(c, up, parent_action[x]);
      }
      for (int a = 0; a < actions; ++a) sum[a] += double(row_now(c, n, a)) * rho;
      total += rho;
    }
    // NaN marks a node that no draw reached; the loop below then leaves that aim's offsets alone.
    current[k].assign(actions, std::nanf(""));
    if (total > 0)
      for (int a = 0; a < actions; ++a) current[k][a] = static_cast<float>(sum[a] / total);
  });
  for (std::size_t k = 0; k < aims.size(); ++k) {
    if (std::isnan(current[k][0])) continue;
    Aim& aim = aims[k];
    // A target of 0.6 against a current 0.5 raises the offset by 0.1. The clamp stops endless
    // growth when a target cannot be met.
    for (std::size_t a = 0; a < aim.offsets.size(); ++a)
      aim.offsets[a] = std::clamp(aim.offsets[a] + aim.target[a] - current[k][a], -8.0f, 8.0f);
  }
}

// Stores a sample of the average strategy at every flop decision, schedules the next mark, and
// measures how far play has moved since the mark two before.
void ThreeWaySolver::take_mark() {
  const std::uint32_t c = iterations;
  Mark mark;
  mark.iteration = c;
  mark.rows.resize(flop_decisions.size());
  for_each_index(flop_decisions.size(), true, [&](std::size_t f) {
    const std::uint32_t node = flop_decisions[f];
    const Step& n = steps[node];
    const std::uint64_t classes = hands[n.seat].class_count();
    // Sampled class i is class i * d. The reach setup below makes the same two calls, so its
    // entries line up with these rows.
    const std::uint32_t d = sample_step(classes), j = sample_count(classes);
    std::vector<std::uint16_t>& row = mark.rows[f];
    row.assign(std::size_t{j} * n.actions, 0);
    std::array<float, kMaxActions> p{};
    for (std::uint32_t i = 0; i < j; ++i) {
      average(node, std::uint64_t{i} * d, std::span<float>(p.data(), n.actions));
      for (int a = 0; a < n.actions; ++a)
        row[static_cast<std::size_t>(a) * j + i] =
            static_cast<std::uint16_t>(std::clamp(std::round(p[a] * 65535.0f), 0.0f, 65535.0f));
    }
  });
  marks.push_back(std::move(mark));
  // ceil(1.2 c) in integers: 6c/5 rounded up.
  const std::uint64_t grown = std::min<std::uint64_t>((6 * std::uint64_t{c} + 4) / 5, 4294967295ull);
  // Count 10 schedules 12 and count 11 schedules 14. The cap keeps the cast to 32 bits from
  // wrapping.
  next_mark = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(std::uint64_t{c} + 1, grown),
                                                                 4294967295ull));
  if (marks.size() < 3) return;
  const Mark& newest = marks.back();
  const Mark& older = marks[marks.size() - 3];
  double num = 0, den = 0;
  // Reach per seat over its sampled classes, carried down the flop decisions.
  std::array<std::vector<float>, 3> reach;
  for (int s = 0; s < players; ++s) {
    const std::uint64_t classes = hands[s].class_count();
    const std::uint32_t d = sample_step(classes), j = sample_count(classes);
    reach[s].resize(j);
    for (std::uint32_t i = 0; i < j; ++i) reach[s][i] = hands[s].class_weights[std::size_t{i} * d];
  }
  // Goes down the flop decisions, adding up the change in strategy weighted by the acting seat's
  // reach. Each branch gets its own copy of the reaches, so siblings do not affect one another.
  auto visit = [&](auto&& self, std::uint32_t node, std::array<std::vector<float>, 3>& r) -> void {
    const std::uint32_t f = flop_position[node];
    PLO_CHECK(f != kNone);
    const Step& n = steps[node];
    const int s = n.seat;
    const std::size_t j = r[s].size();
    const std::vector<std::uint16_t>& nr = newest.rows[f];
    const std::vector<std::uint16_t>& orow = older.rows[f];
    PLO_CHECK(nr.size() == j * n.actions && orow.size() == nr.size());
    for (std::size_t i = 0; i < j; ++i) {
      const float rho = r[s][i];
      if (rho == 0) continue;
      float d = 0;
      for (int a = 0; a < n.actions; ++a)
        d += std::fabs(static_cast<float>(nr[a * j + i]) - static_cast<float>(orow[a * j + i]));
      // Half the summed differences is the share of play that moved: from 0.5/0.5 to 0.7/0.3 it is
      // 0.2.
      num += static_cast<double>(d * kInverse65535 * 0.5f) * rho;
      den += rho;
    }
    const multiway::GameNode& g = game.nodes[node];
    for (std::size_t a = 0; a < g.children.size(); ++a) {
      const std::uint32_t child = g.children[a];
      if (flop_position[child] == kNone) continue;
      std::array<std::vector<float>, 3> next = r;
      // Only the acting seat's reach shrinks, and it follows the newest mark's strategy.
      for (std::size_t i = 0; i < j; ++i) next[s][i] = static_cast<float>(nr[a * j + i]) * r[s][i] * kInverse65535;
      self(self, child, next);
    }
  };
  if (flop_position[0] != kNone) visit(visit, 0, reach);
  settling = Settling{den > 0 ? num / den : 0, c, older.iteration};
  // The comparison needs three marks, so the oldest goes once a fourth has been used.
  if (marks.size() > 3) marks.erase(marks.begin());
}

// Drops the averages and what was measured from them, but keeps the regrets, so play carries on
// from the current strategy. Until new sums build up, average_at answers from those regrets.
void ThreeWaySolver::reset_average() {
  sums.clear();
  std::fill_n(values.data(), values.size(), std::uint64_t{0});
  marks.clear();
  settling.reset();
  next_mark = iterations + 5;
}

}  // namespace plo::preflop::threeway
