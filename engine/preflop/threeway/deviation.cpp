// How much each seat could win by leaving the solve's average play while the
// others keep it: three deviating strategies measured at once, their
// choices re-settled from accumulated advantages at growing intervals.

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/solver/parallel.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {

namespace {

using Four = std::array<float, 4>;  // average play, options 1 to 3
using Sample = std::array<std::array<std::array<double, 3>, 3>, 3>;

// Entry k belongs to option k + 1 and must match the thresholds 1, 2.5 and 6 written out in
// settle, since gains reports the margin from here.
constexpr std::array<float, 3> kMargins{1.0f, 2.5f, 6.0f};

float get16(const large::Buffer<std::uint16_t>& b, std::uint64_t i) { return half_value(b.load(i)); }
// The load and the store are separate, so two batches updating one cell at the same time can lose
// an addition.
void add16(const large::Buffer<std::uint16_t>& b, std::uint64_t i, float change, std::uint64_t& state) {
  b.store(i, round_half(get16(b, i) + change, state));
}

// One step's walks; only reads the solver. Arrays of at most eight actions
// on the stack: nothing is allocated inside a walk.
struct Deviant {
  // Walks the tree for one seat at a time. The weight t is the step number plus one, so later
  // steps count more in the accumulated tables.
  const ThreeWaySolver& sv;
  const Deviation& d;
  float t;

  // Returns four values for seat p: index 0 if it keeps the average play, 1 to 3 if it follows
  // each deviating option. Other seats' actions are sampled, while at its own unlocked decisions
  // every action is walked, so all four values come from the same deal and the same sampled
  // replies.
  Four traverse(std::uint32_t node, int p, const Deal& deal, std::uint64_t& state) const {
    const Step& n = sv.steps[node];
    // At a fold the amount is the seat's result as it stands; at a showdown it is a cost that gets
    // subtracted.
    if (n.kind == StepKind::fold) return Four{n.amounts[p], n.amounts[p], n.amounts[p], n.amounts[p]};
    if (n.kind == StepKind::showdown) {
      float v = -n.amounts[p];
      if (n.active >> p & 1) {
        std::uint32_t best = 0;
        for (int s = 0; s < sv.players; ++s)
          if (n.active >> s & 1) best = std::max(best, deal.strength[s]);
        if (deal.strength[p] == best) {
          int holders = 0;
          for (int s = 0; s < sv.players; ++s) holders += (n.active >> s & 1) && deal.strength[s] == best;
          // Tied best hands split the pot: with a pot of 90, two holders and an amount of 30, each
          // gets 90 / 2 - 30 = 15.
          v = n.pot / static_cast<float>(holders) - n.amounts[p];
        }
      }
      return Four{v, v, v, v};
    }
    const int q = n.seat;
    const int k = n.actions;
    const std::uint32_t* kids = &sv.children[n.first_child];
    std::array<float, kMaxActions> sigma{};
    bool locked = false;
    if (n.lock != kNone) {
      // Lock rows are indexed by the seat's first-street row, k values to a row. NaN in the first
      // value marks a row without a lock, which falls back to the average play.
      const float* row = &sv.locks[n.lock].rows[deal.table_rows[q][0] * k];
      if (!std::isnan(row[0])) {
        std::copy(row, row + k, sigma.begin());
        locked = true;
      }
    }
    const std::uint64_t c = n.start + deal.table_rows[q][n.street - 1] * n.stride;
    if (!locked) sv.average_at(c, std::span<float>(sigma.data(), k));
    if (q != p) {
      float u = uniform24(state);
      // The last action is the fallback in case rounding leaves some of u over. With shares 0.5,
      // 0.3, 0.2 and u = 0.6, the first is passed, u drops to 0.1 and the second is chosen.
      int chosen = k - 1;
      for (int a = 0; a < k; ++a) {
        if (sigma[a] > u) {
          chosen = a;
          break;
        }
        u -= sigma[a];
      }
      return traverse(kids[chosen], p, deal, state);
    }
    // A lock binds the deviating options too, so all four values use its shares and nothing is
    // accumulated. Actions with no share can be skipped here because no gains are needed for them.
    if (locked) {
      Four out{};
      for (int a = 0; a < k; ++a) {
        if (!(sigma[a] > 0)) continue;
        const Four x = traverse(kids[a], p, deal, state);
        for (int i = 0; i < 4; ++i) out[i] += sigma[a] * x[i];
      }
      return out;
    }
    add16(d.visit_weight, c, t * t, state);
    const std::uint16_t choice = d.choice.load(c);
    std::array<Four, kMaxActions> x{};
    for (int a = 0; a < k; ++a) x[a] = traverse(kids[a], p, deal, state);
    Four out{};
    for (int a = 0; a < k; ++a) out[0] += sigma[a] * x[a][0];
    for (int option = 1; option <= 3; ++option) {
      // Four bits per option: 0 keeps the average play, f means action f - 1. A choice of 0x022
      // makes options 1 and 2 play action 1 while option 3 stays with the average.
      const int field = choice >> (4 * (option - 1)) & 0xF;
      if (field != 0 && field <= k) {
        out[option] = x[field - 1][option];
      } else {
        for (int a = 0; a < k; ++a) out[option] += sigma[a] * x[a][option];
      }
    }
    // Gains are measured against option 2 alone, with its play further down the tree. All three
    // options are later settled from this one table.
    for (int a = 0; a < k; ++a) add16(d.action_gain, c + a, t * (x[a][2] - out[2]), state);
    return out;
  }
};

}  // namespace

Deviation ThreeWaySolver::deviation() const {
  Deviation d;
  d.action_gain = large::Buffer<std::uint16_t>::zeroed(entries);
  d.visit_weight = large::Buffer<std::uint16_t>::zeroed(entries);
  d.choice = large::Buffer<std::uint16_t>::zeroed(entries);
  return d;
}

void ThreeWaySolver::deviate(Deviation& d) const {
  const std::uint32_t s = d.steps;
  // The step number enters the seed here and the batch index below, so steps and batches start
  // from different random states.
  const std::uint64_t seed = std::uint64_t{s} * 0x9e3779b97f4a7c15ULL ^ config.seed ^ 0xde71a7e50000ULL;
  const Deviant walker{*this, d, static_cast<float>(s) + 1.0f};
  const std::uint32_t batches = config.batches, walks = config.walks;
  std::vector<Sample> parts(batches);
  for_each_index(batches, true, [&](std::size_t b) {
    std::uint64_t state = b * 0xd1b54a32d192ed03ULL ^ seed ^ 0xb7;
    Sample sample{};
    for (std::uint32_t w = 0; w < walks; ++w) {
      // Seats take turns: 256 walks for three players give seat 0 86 walks and the others 85 each.
      const int p = static_cast<int>(w % static_cast<std::uint32_t>(players));
      const Deal deal_now = deal(state);
      const Four g = walker.traverse(0, p, deal_now, state);
      for (int k = 0; k < 3; ++k) {
        // Both values come from one walk, so luck they share cancels in the difference. The three
        // slots hold count, sum and sum of squares.
        const double diff = static_cast<double>(g[k + 1] - g[0]);
        sample[p][k][0] += 1;
        sample[p][k][1] += diff;
        sample[p][k][2] += diff * diff;
      }
    }
    parts[b] = sample;
  });
  Sample total{};
  for (const Sample& part : parts)
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) total[p][k][i] += part[p][k][i];
  d.samples.push_back(total);
  d.walks += std::uint64_t{batches} * walks;
  d.steps = s + 1;
  const std::uint32_t last = d.settles.back();
  const std::uint32_t before = d.settles.size() > 1 ? d.settles[d.settles.size() - 2] : 0;
  // Intervals grow by half: starting from 0, choices are settled after 16, 40, 76 and 130 steps.
  // Settling happens between steps, so one step's walks all see the same choices.
  const std::uint32_t next = last + (last == 0 ? 16u : 3u * (last - before) / 2u);
  if (d.steps >= next) {
    settle(d);
    d.settles.push_back(d.steps);
  }
}

void ThreeWaySolver::settle(Deviation& d) const {
  for_each_index(steps.size(), true, [&](std::size_t node) {
    const Step& n = steps[node];
    if (n.kind != StepKind::decision) return;
    const std::uint64_t rows = rows_of(n.street, n.seat);
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::uint64_t c = n.start + r * n.stride;
      int best = 0;
      float top = get16(d.action_gain, c);
      for (int a = 1; a < n.actions; ++a) {
        const float g = get16(d.action_gain, c + a);
        if (g > top) {
          top = g;
          best = a;
        }
      }
      // The weights were added as t squared and the gains times t, so this root grows like the
      // spread of the gain sum, scaled by the pot. With noise 10 and a top gain of 30 on action 1,
      // the code is 0x022: 30 passes 10 and 25 but not 60. An unvisited row has noise 0 and keeps
      // the average play.
      const float noise = std::sqrt(get16(d.visit_weight, c)) * n.pot;
      std::uint16_t code = 0;
      if (noise > 0) {
        const unsigned field = static_cast<unsigned>(best) + 1;
        code = static_cast<std::uint16_t>((top > noise ? field : 0) + ((top > 2.5f * noise ? field : 0) << 4) +
                                          ((top > 6.0f * noise ? field : 0) << 8));
      }
      d.choice.store(c, code);
    }
  });
}

std::vector<Gains> Deviation::gains(int players) const {
  PLO_CHECK(players >= 2 && players <= 3);
  const std::uint32_t last = settles.back();
  const std::uint32_t before = settles.size() > 1 ? settles[settles.size() - 2] : 0;
  const std::size_t n = samples.size();
  std::size_t from = last, to = n;
  // Samples since the last settle are used once they cover about half the previous interval,
  // otherwise the window before it. With settles at 16 and 40, 45 samples give steps 16 to 39, and
  // 52 samples give 40 to 51. The two windows are not mixed because their choices differ.
  if (n < last || n - last < (std::size_t{last} - before + 1) / 2) {
    from = before;
    to = last;
  }
  to = std::min(to, n);
  std::vector<Gains> out(players, Gains{0, std::nan(""), 1.0f});
  if (from >= to) return out;
  for (int p = 0; p < players; ++p) {
    std::array<double, 3> mean{}, error{};
    for (int k = 0; k < 3; ++k) {
      double count = 0, sum = 0, squares = 0;
      for (std::size_t i = from; i < to; ++i) {
        count += samples[i][p][k][0];
        sum += samples[i][p][k][1];
        squares += samples[i][p][k][2];
      }
      if (count <= 1) {
        mean[k] = 0;
        error[k] = std::nan("");
      } else {
        mean[k] = sum / count;
        // Standard error of the mean; max guards against a slightly negative variance from
        // rounding. Count 4, sum 8 and squares 20 give mean 2, variance 1 and error 0.5.
        error[k] = std::sqrt(std::max(squares / count - mean[k] * mean[k], 0.0) / count);
      }
    }
    // The strict comparisons keep the smaller margin on a tie.
    int chosen = 0;
    if (mean[1] > mean[chosen]) chosen = 1;
    if (mean[2] > mean[chosen]) chosen = 2;
    out[p] = Gains{mean[chosen], error[chosen], kMargins[chosen]};
  }
  return out;
}

}  // namespace plo::preflop::threeway
