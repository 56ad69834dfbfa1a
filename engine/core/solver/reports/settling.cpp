// Settling marks: snapshots of the first street's average strategy along
// every line and of a sample of the next street's, compared two marks apart.

#include "core/solver/reports/settling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/solver/game.h"
#include "core/solver/packed.h"

namespace plo {

namespace {

// At most about this many next-street shares are kept per mark.
constexpr std::uint64_t kShareBudget = 4'000'000;

}  // namespace

// With t = 7 the product 8.4 rounds up to 9; with t = 0 it is 0, and the t + 1 floor gives 1.
std::uint32_t next_mark_after(std::uint32_t t) {
  double next = std::ceil(1.2 * static_cast<double>(t));
  // Keeps the cast in range: a double above the 32-bit maximum has no defined conversion.
  next = std::clamp(next, 0.0, 4294967295.0);
  return std::max(static_cast<std::uint32_t>(next), t + 1);
}

// State 2 withdraws the figures until two new marks are stored and a third is compared with the
// first of them.
void Game::restart_marks(std::uint32_t extra) {
  marks.clear();
  settling.state = 2;
  next_mark = iteration + extra;
}

// Adds one empty record per decision below an unreached action, in the order street_visit would,
// so that record k is the same line in every mark.
void Game::street_skip(std::uint32_t node, std::vector<LineRecord>& records) const {
  const Node& n = tree.nodes[node];
  if (n.kind != NodeKind::kDecision) return;
  records.push_back(LineRecord{});
  for (std::uint32_t child : n.children) street_skip(child, records);
}

// Records each decision before its children; `reach` holds both players' weights on arrival and
// `weight` the product of the range shares that led here.
void Game::street_visit(std::uint32_t node, const WalkContext& context, std::array<std::vector<float>, 2> reach,
                        float weight, std::vector<LineRecord>& records) const {
  const Node& n = tree.nodes[node];
  if (n.kind != NodeKind::kDecision) return;
  const int p = n.player;
  const std::size_t hands = reach[p].size();
  std::vector<float> strategy = average_strategy(node, *stores[node], context, p);
  double f = 0.0;
  for (float r : reach[p]) f += r;
  records.push_back(LineRecord{strategy, reach[p], weight});
  for (std::size_t a = 0; a < n.children.size(); ++a) {
    // Each action scales its own copy of the parent's reach; the other player's half passes down
    // unchanged.
    std::array<std::vector<float>, 2> child = reach;
    double s = 0.0;
    for (std::size_t h = 0; h < hands; ++h) {
      child[p][h] *= strategy[a * hands + h];
      s += child[p][h];
    }
    // The part of the arriving range that takes this action: a line of weight 0.5 with a share of
    // 0.4 hands 0.2 to its child.
    const float share = f > 0 ? static_cast<float>(s / f) : 0.0f;
    if (f > 0 && share > 0.0f) street_visit(n.children[a], context, std::move(child), weight * share, records);
    else street_skip(n.children[a], records);
  }
}

// Takes a mark once the iteration is due: snapshot both streets, compare with the older stored
// mark, then store the new one.
void Game::mark() {
  const std::uint32_t t = iteration;
  if (t < next_mark) return;

  std::vector<LineRecord> records;
  street_visit(0, root_context(), {ranges[0].weights, ranges[1].weights}, 1.0f, records);

  // The next street's stores: first store of each chain, node order.
  const std::uint8_t next_street = static_cast<std::uint8_t>(start_street() + 1);
  std::vector<const Store*> sampled;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < tree.nodes.size(); ++i)
    if (stores[i] && tree.nodes[i].street == next_street) {
      sampled.push_back(&*stores[i]);
      total += stores[i]->blocks * stores[i]->block_len;
    }
  // Rounded up: 10,000,000 entries give a stride of 3, so a store of 1,000 rows keeps 334, rows 0
  // to 999.
  const std::uint64_t stride = std::max<std::uint64_t>(1, (total + kShareBudget - 1) / kShareBudget);

  SettlingMark made;
  made.iteration = t;
  std::vector<float> row_weights;
  for (const Store* store : sampled) {
    const std::uint64_t actions = store->actions, rows = store->rows;
    const std::uint64_t sampled_rows = (rows + stride - 1) / stride;
    std::vector<float> sums(store->block_len);
    for (std::uint64_t b = 0; b < store->blocks; ++b) {
      store->read_block_sums(b, sums);
      const std::size_t region = made.shares.size();
      // The zero fill stands for rows without weight; the comparison below reads an all-zero row
      // as having no earlier strategy.
      made.shares.resize(region + sampled_rows * actions, 0);
      for (std::uint64_t i = 0; i < sampled_rows; ++i) {
        const std::uint64_t r = i * stride;
        float d = -0.0f;
        for (std::uint64_t a = 0; a < actions; ++a) d += sums[a * rows + r];
        // Pushed before the skip, so that `row` in the comparison counts the same rows.
        row_weights.push_back(d);
        if (!(d > 0)) continue;
        for (std::uint64_t a = 0; a < actions; ++a) {
          // A restored snapshot may hold an infinite sum, whose share is NaN: std::clamp passes NaN through, and
          // NaN has no u16 value, so such a row reads as a share of 0.
          const float share = std::round(sums[a * rows + r] / d * 65535.0f);
          // Shares are fixed point over 65535: 0.25 is kept as 16384.
          made.shares[region + i + a * sampled_rows] =
              share > 0.0f ? static_cast<std::uint16_t>(std::min(share, 65535.0f)) : std::uint16_t{0};
        }
      }
    }
  }

  if (marks.size() >= 2) {
    // At most two marks are stored, so this is the older: with marks at 100 and 120, one at 144 is
    // compared with 100.
    const SettlingMark& old = marks[marks.size() - 2];
    bool turn_valid = false;
    float turn_change = 0;
    // Shares are matched by position alone, so differing lengths leave out the turn figure.
    if (old.shares.size() == made.shares.size()) {
      double sum = 0.0, weight = 0.0;
      std::size_t pos = 0, row = 0;
      for (const Store* store : sampled) {
        const std::uint64_t actions = store->actions, rows = store->rows;
        const std::uint64_t sampled_rows = (rows + stride - 1) / stride;
        for (std::uint64_t b = 0; b < store->blocks; ++b, pos += sampled_rows * actions)
          for (std::uint64_t i = 0; i < sampled_rows; ++i, ++row) {
            const float d = row_weights[row];
            if (!(d > 0)) continue;
            bool any_old = false;
            double moved = 0.0;
            for (std::uint64_t a = 0; a < actions; ++a) {
              const std::size_t at = pos + i + a * sampled_rows;
              any_old |= old.shares[at] != 0;
              moved += std::abs(static_cast<double>(made.shares[at]) - old.shares[at]);
            }
            if (!any_old) continue;
            // Half the summed differences is the share that moved: 75/25 turning into 50/50 counts
            // as 0.25, weighted by the row's current sum.
            sum += moved * d * 0.5 / 65535.0;
            weight += d;
          }
      }
      if (weight > 0) {
        turn_valid = true;
        turn_change = static_cast<float>(sum / weight);
      }
    }
    double numerator = 0.0, denominator = 0.0;
    const std::size_t count = std::min(old.strategies.size(), records.size());
    for (std::size_t k = 0; k < count; ++k) {
      const LineRecord& rec = records[k];
      const std::vector<float>& before = old.strategies[k];
      const float h_weight = rec.weight;
      // An empty strategy on either side means that the line was unreached at that mark, so there
      // is nothing to compare.
      if (!(h_weight > 0) || before.size() != rec.strategy.size()) continue;
      const std::size_t hands = rec.reach.size();
      double total = 0.0, weight = 0.0;
      for (std::size_t h = 0; h < hands; ++h) {
        const float e = rec.reach[h];
        if (!(e > 0)) continue;
        float m = 0.0f;
        // Strategies are action-major, so stepping by `hands` visits one hand's actions.
        for (std::size_t i = h; i < rec.strategy.size(); i += hands) m += std::abs(rec.strategy[i] - before[i]);
        total += static_cast<double>(m) * e * 0.5;
        weight += e;
      }
      if (weight > 0) {
        // Lines count by how often they are reached: means of 0.02 and 0.12 at weights 1 and 0.25
        // give 0.05 / 1.25 = 0.04.
        numerator += total * h_weight / weight;
        denominator += h_weight;
      }
    }
    // With no comparable line the previous figures stay in place.
    if (denominator > 0) {
      settling.state = turn_valid ? 1 : 0;
      settling.turn_change = turn_change;
      settling.iteration = t;
      settling.since = old.iteration;
      settling.change = static_cast<float>(numerator / denominator);
    }
  }

  // The strategies are moved out only here, since the comparison above still reads them.
  for (LineRecord& rec : records) made.strategies.push_back(std::move(rec.strategy));
  marks.push_back(std::move(made));
  if (marks.size() > 2) marks.erase(marks.begin());
  next_mark = next_mark_after(t);
}

}  // namespace plo
