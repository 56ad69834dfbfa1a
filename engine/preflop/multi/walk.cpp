// One iteration of the multi-player solver: boards in parallel, each with its
// own random state, deals and walks (the traverser cycling through the seats)
// over the shared tables; then the values, the compact rescale, the marks and
// the settling.
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "core/fatal.h"
#include "core/iterations.h"
#include "preflop/buckets.h"
#include "preflop/multi/solver.h"

namespace plo::preflop::multi {
namespace {

constexpr std::uint64_t kClasses = kClassCount;

// The cell forms a walk reads and writes; the pairing is chosen once per
// iteration so the walk's inner loops carry no form switch.
struct FullCells {
  const large::Buffer<std::uint32_t>* cells = nullptr;
  float get(std::uint64_t i) const { return std::bit_cast<float>(cells->load(i)); }
  // A full cell needs no rounding, so the random state goes unused; the parameter keeps one
  // signature for all cell forms.
  void set(std::uint64_t i, float v, std::uint64_t&) const { cells->store(i, std::bit_cast<std::uint32_t>(v)); }
  static FullCells of(Shared& s) { return {&s.full_cells()}; }
};
// Rounding to 16 bits takes the random state of the walk, so a store can advance the stream that
// also samples the actions.
struct HalfCells {
  const large::Buffer<std::uint16_t>* cells = nullptr;
  float get(std::uint64_t i) const { return half_value(cells->load(i)); }
  void set(std::uint64_t i, float v, std::uint64_t& state) const { cells->store(i, round_half(v, state)); }
  static HalfCells of(Shared& s) { return {&s.half_cells()}; }
};
// 16-bit cells for the preflop entries, 8-bit codes for the rest.
struct CompactCells {
  Compact* table = nullptr;
  float get(std::uint64_t i) const {
    const std::uint64_t split = table->split();
    return i < split ? half_value(table->half().load(i)) : table->decode(table->codes().load(i - split));
  }
  void set(std::uint64_t i, float v, std::uint64_t& state) const {
    const std::uint64_t split = table->split();
    if (i < split) {
      table->half().store(i, round_half(v, state));
      return;
    }
    // Codes are stored in units of the table's scale. The flag goes up from 112 of the 127 that
    // seven bits can hold, which leaves room for the rest of the iteration until `iterate`
    // rescales.
    const std::uint8_t code = round_code(v * table->inverse_scale(), state);
    table->codes().store(i - split, code);
    if ((code & 0x7F) >= 112) table->raise_flag();
  }
  static CompactCells of(Shared& s) {
    PLO_CHECK(s.compact_part() != nullptr);
    return {s.compact_part()};
  }
};

// The context of one board's walks. A walk allocates nothing: a decision's
// regrets, strategy and child values sit in arrays of eight.
template <class RegretCells, class SumCells>
struct Walk {
  const WalkNode* nodes;
  const std::uint32_t* children;
  RegretCells regrets;
  SumCells sums;
  const ValueCells* values;
  const ActionValues* action_values;
  float t;

  // A seat that has folded or is beaten loses its contribution; the best hands split the pot,
  // which is already net of rake. With a pot of 20, two holders and 7 put in, m gets 20 / 2 - 7 =
  // 3.
  static float showdown(const WalkNode& n, int m, const Deal& d) {
    if (!((n.seats >> m) & 1)) return -n.payoff[m];
    std::uint32_t best = 0;
    int holders = 0;
    for (int s = 0; s < kSeats; ++s) {
      if (!((n.seats >> s) & 1)) continue;
      const std::uint32_t x = d.seats[s].strength;
      // `holders == 0` takes the first seat still in whatever its strength, so `best` needs no
      // special starting value.
      if (holders == 0 || x > best) {
        best = x;
        holders = 1;
      } else if (x == best) {
        ++holders;
      }
    }
    if (d.seats[m].strength != best) return -n.payoff[m];
    return n.pot / static_cast<float>(holders) - n.payoff[m];
  }

  // The positive parts of a row's k regrets and their sum in action order.
  float positive(std::uint64_t row, int k, float* plus) const {
    float h = 0;
    for (int a = 0; a < k; ++a) {
      const float x = regrets.get(row + static_cast<std::uint64_t>(a));
      plus[a] = x > 0 ? x : 0.0f;
      h += plus[a];
    }
    return h;
  }

  // The value for m of the node: sampled decisions are followed in a loop,
  // only m's own decisions recurse.
  float value(std::uint32_t node, int m, const Deal& d, float reach, std::uint64_t& state) const {
    for (;;) {
      const WalkNode& n = nodes[node];
      if (n.kind == 1) return n.payoff[m];
      if (n.kind == 2) return showdown(n, m, d);
      if (n.actor == m) return decide(n, m, d, reach, state);
      const int k = n.child_count;
      float plus[kMaxActions];
      // The row depends on the hand of the acting seat on this street, not on the hand of m.
      const float h = positive(n.start + d.seats[n.actor].rows[n.street] * n.stride, k, plus);
      const float u = uniform24(state);
      int chosen = k - 1;
      if (h > 0) {
        // Walks through the positive regrets until the drawn amount is used up. For 0, 3, 1 and a
        // draw of 0.5, x is 2 and action 1 is taken; at 0.8, x is 3.2, drops to 0.2 and action 2
        // is taken. The strict comparison passes over actions at 0. If rounding lets the loop run
        // out, the last action stands.
        float x = u * h;
        for (int a = 0; a < k; ++a) {
          if (plus[a] > x) {
            chosen = a;
            break;
          }
          x -= plus[a];
        }
      } else {
        // The cap covers a product that rounds up to k, which would index past the children.
        chosen = std::min(static_cast<int>(std::floor(static_cast<float>(k) * u)), k - 1);
      }
      node = children[n.first_child + static_cast<std::uint32_t>(chosen)];
    }
  }

  // Tries every action of m, where the other seats have one sampled. All children are valued
  // before any entry of this row is written, so the strategy used for `total` is the one that was
  // read at the start.
  float decide(const WalkNode& n, int m, const Deal& d, float reach, std::uint64_t& state) const {
    const int k = n.child_count;
    const std::uint64_t row = n.start + d.seats[m].rows[n.street] * n.stride;
    float plus[kMaxActions];
    const float h = positive(row, k, plus);
    float sigma[kMaxActions];
    for (int a = 0; a < k; ++a) sigma[a] = h > 0 ? plus[a] / h : 1.0f / static_cast<float>(k);
    float v[kMaxActions];
    float total = 0;
    for (int a = 0; a < k; ++a) {
      // `reach` collects only m's own probabilities. The choices of other seats are already
      // accounted for by sampling them.
      v[a] = value(children[n.first_child + static_cast<std::uint32_t>(a)], m, d, reach * sigma[a], state);
      total += sigma[a] * v[a];
    }
    const bool preflop = n.street == 0;
    for (int a = 0; a < k; ++a) {
      // Reads the regret again, since `plus` has lost the negative part and other boards may have
      // written to the cell meanwhile. Values 2 and -1 played half and half give a total of 0.5,
      // so at t = 4 the regrets move by +6 and -6.
      regrets.set(row + a, regrets.get(row + a) + (v[a] - total) * t, state);
      if (preflop) sums.set(row + a, sums.get(row + a) + sigma[a] * reach * t, state);
    }
    if (preflop) {
      const std::uint64_t cls = d.seats[m].rows[0];
      const std::size_t index = static_cast<std::size_t>(n.preflop_index);
      const float x = values->update(index * kClasses + cls, total, t);
      // Marks every action as having a value, because `decide` has just walked them all.
      static constexpr std::uint8_t kAll[kMaxActions] = {1, 1, 1, 1, 1, 1, 1, 1};
      action_values->add(index, cls, std::span<const float>(v, static_cast<std::size_t>(k)),
                         std::span<const std::uint8_t>(kAll, static_cast<std::size_t>(k)), x, state);
    }
    return total;
  }
};

// Copies `t` along with the pointers, so a context must be made after `iterate` has set the weight
// and not be kept for the next iteration.
template <class RegretCells, class SumCells>
Walk<RegretCells, SumCells> make_walk(MultiSolver& s) {
  return {s.walk_nodes.data(), s.child_list.data(), RegretCells::of(s.regrets), SumCells::of(s.sums),
          &s.node_values, &s.action_values, s.t};
}

template <class RegretCells, class SumCells>
std::array<double, kSeats> board_body(MultiSolver& solver, const Walk<RegretCells, SumCells>& walk, std::uint64_t b,
                                      std::uint64_t seed) {
  const MultiConfig& c = solver.config;
  // The stream starts from the board's number and the iteration's seed, never from the thread, so
  // scheduling does not change which board is dealt.
  std::uint64_t state = b * 0xd1b54a32d192ed03ULL ^ seed ^ 0xa5a5;
  const std::uint64_t packed = SampledSolver::deal_board(state);
  std::array<Card, 5> cards{};
  for (int i = 0; i < 5; ++i) cards[i] = static_cast<Card>(packed >> (8 * i));
  const BoardData data = BoardData::build(cards, c.postflop.grain, nullptr);

  const int players = c.players;
  std::array<double, kSeats> sums{};
  Deal deal;
  // Chained, a board has one full deal, and after each walk only the traverser's hand is replaced.
  // Otherwise every walk starts from a fresh deal.
  if (c.chain_deals) solver.deal(data, deal, state);
  const std::uint64_t walks = static_cast<std::uint64_t>(players) * c.deals;
  for (std::uint64_t i = 0; i < walks; ++i) {
    // Three players and `deals` 2 make six walks with m = 0, 1, 2, 0, 1, 2. Each seat therefore
    // gets exactly `deals` walks per board, the count `iterate` divides by.
    const int m = static_cast<int>(i % static_cast<std::uint64_t>(players));
    if (!c.chain_deals) solver.deal(data, deal, state);
    sums[m] += static_cast<double>(walk.value(0, m, deal, 1.0f, state));
    if (c.chain_deals) solver.redeal(data, deal, m, state);
  }
  return sums;
}

template <class RegretCells, class SumCells>
void run_boards(MultiSolver& solver, std::uint64_t seed, std::vector<std::array<double, kSeats>>& out) {
  const Walk<RegretCells, SumCells> walk = make_walk<RegretCells, SumCells>(solver);
  // Every board a task of its own, as the bound on what one core walks in
  // an iteration counts them: an idle thread takes the next board, never a
  // range of them.
  tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, out.size(), 1),
                    [&](const tbb::blocked_range<std::uint64_t>& range) {
                      for (std::uint64_t b = range.begin(); b != range.end(); ++b)
                        out[b] = board_body(solver, walk, b, seed);
                    },
                    tbb::simple_partitioner());
}

template <class RegretCells, class SumCells>
float walk_once(MultiSolver& solver, int m, const Deal& deal, std::uint64_t& state) {
  return make_walk<RegretCells, SumCells>(solver).value(0, m, deal, 1.0f, state);
}

}  // namespace

void MultiSolver::seat(const BoardData& board, Deal& out, int s, CardSet in_use, std::uint64_t& state) const {
  PLO_CHECK(s >= 0 && s < kSeats);
  sampled::SeatHand& seat = out.seats[static_cast<std::size_t>(s)];
  // The tables differ in size exactly when there are postflop entries, because the sums hold the
  // preflop ones alone.
  if (regrets.size() > sums.size()) {
    seat = SampledSolver::seat(config.postflop.grain, *classes, board, state, in_use);
    return;
  }
  // No decision after the flop: the postflop rows are never read, and the
  // buckets are most of a deal's cost.
  const std::array<Card, 4> hand = BoardData::random_hand(in_use | board.mask, state);
  // Clears the old hand first: the cards are merged in with `|=` below, and a redeal would
  // otherwise keep the released ones.
  seat = sampled::SeatHand{};
  seat.rows[0] = classes->class_of[hand_index(hand)];
  seat.strength = board.river_strength(hand.data());
  for (Card c : hand) seat.cards |= card_bit(c);
}

void MultiSolver::deal(const BoardData& board, Deal& out, std::uint64_t& state) const {
  CardSet used = 0;
  for (int s = 0; s < config.players; ++s) {
    seat(board, out, s, used, state);
    used |= out.seats[static_cast<std::size_t>(s)].cards;
  }
}

void MultiSolver::redeal(const BoardData& board, Deal& deal, int m, std::uint64_t& state) const {
  CardSet others = 0;
  for (int s = 0; s < config.players; ++s)
    if (s != m) others |= deal.seats[static_cast<std::size_t>(s)].cards;
  seat(board, deal, m, others, state);
}

// The pairs of cell forms have to match the tables `make` has built, and the same pairs appear in
// `iterate`.
float MultiSolver::walk(int m, const Deal& deal, std::uint64_t& state) {
  switch (config.precision) {
    case Precision::full: return walk_once<FullCells, FullCells>(*this, m, deal, state);
    case Precision::half_regrets: return walk_once<HalfCells, FullCells>(*this, m, deal, state);
    case Precision::half: return walk_once<HalfCells, HalfCells>(*this, m, deal, state);
    case Precision::compact: break;
  }
  return walk_once<CompactCells, HalfCells>(*this, m, deal, state);
}

void MultiSolver::iterate() {
  // The count stays at its top rather than wrap to 0 (the service says why).
  if (iteration >= kMostIterations) return;
  // Later iterations weigh more, in a straight line: the first has weight 1 without a warm count,
  // and iteration 9 with `warm` 5 has 15.
  t = static_cast<float>(std::uint64_t{iteration} + warm + 1);
  const std::uint64_t seed = std::uint64_t{iteration} * 0x9e3779b97f4a7c15ULL ^ config.seed;
  std::vector<std::array<double, kSeats>> sums(config.boards);
  switch (config.precision) {
    case Precision::full: run_boards<FullCells, FullCells>(*this, seed, sums); break;
    case Precision::half_regrets: run_boards<HalfCells, FullCells>(*this, seed, sums); break;
    case Precision::half: run_boards<HalfCells, HalfCells>(*this, seed, sums); break;
    case Precision::compact: run_boards<CompactCells, HalfCells>(*this, seed, sums); break;
  }
  std::array<double, kSeats> total{};
  // Every board has written to its own slot, so adding up here needs no lock and always runs in
  // board order.
  for (const auto& s : sums)
    for (int p = 0; p < kSeats; ++p) total[p] += s[p];
  const double per_seat = static_cast<double>(config.boards) * static_cast<double>(config.deals);
  for (int p = 0; p < kSeats; ++p) value[p] = total[p] / per_seat;
  const std::uint64_t grown = std::uint64_t{config.boards} * config.deals;
  // Holds at the largest value instead of wrapping round.
  deals = deals > UINT64_MAX - grown ? UINT64_MAX : deals + grown;
  ++iteration;
  // Done only after all boards have finished, as a rescale touches codes that the walks read and
  // write.
  if (Compact* compact = regrets.compact_part(); compact && compact->overflow()) compact->rescale(seed ^ 0x51ed270b);
  if (iteration >= next_mark) {
    marks.push_back(take_mark());
    next_mark = next_mark_after(iteration);
    // Compares the newest mark with the one two before it: of four marks, the last and the second.
    // The erase has to come after that, since it would invalidate both references.
    if (marks.size() >= 3) {
      const Mark& newer = marks.back();
      const Mark& older = marks[marks.size() - 3];
      settling = Settling{settling_change(newer, older), iteration, older.iteration};
    }
    if (marks.size() > 3) marks.erase(marks.begin());
  }
}

std::uint64_t MultiSolver::sampled_classes() const {
  // Rounds up so that the last partial group counts: 33 classes would give 3 samples, classes 0,
  // 16 and 32.
  return config.players < 4 ? kClasses : (kClasses + 15) / 16;
}

Mark MultiSolver::take_mark() const {
  Mark mark;
  mark.iteration = iteration;
  mark.rows.resize(preflop_decisions.size());
  const std::uint64_t n = sampled_classes();
  const std::uint64_t step = config.players < 4 ? 1 : 16;
  tbb::parallel_for(std::size_t{0}, preflop_decisions.size(), [&](std::size_t d) {
    const WalkNode& w = walk_nodes[preflop_decisions[d]];
    const int k = w.child_count;
    std::vector<std::uint16_t>& row = mark.rows[d];
    // Each task fills only its own decision's row, so no locking is needed. The layout is
    // action-major over the sampled classes, as `settling_change` reads it.
    row.resize(static_cast<std::size_t>(k) * n);
    for (std::uint64_t j = 0; j < n; ++j) {
      const std::uint64_t base = w.start + j * step * w.stride;
      float s[kMaxActions];
      float total = 0;
      for (int a = 0; a < k; ++a) {
        s[a] = sums.get(base + static_cast<std::uint64_t>(a));
        total += s[a];
      }
      for (int a = 0; a < k; ++a) {
        const float p = total > 0 ? s[a] / total : 1.0f / static_cast<float>(k);
        row[static_cast<std::size_t>(a) * n + j] = saved::f32_to_share(p);
      }
    }
  });
  return mark;
}

// The average distance between two marks over the preflop decisions, from 0 for no change up to 1.
// Each sampled class counts by its size and by how often the acting seat gets there under the
// newer mark.
double MultiSolver::settling_change(const Mark& newer, const Mark& older) const {
  const std::uint64_t n = sampled_classes();
  const std::uint64_t step = config.players < 4 ? 1 : 16;
  std::array<std::vector<double>, kSeats> reach;
  for (auto& r : reach) r.assign(n, 1.0);
  double weight = 0, change = 0;
  // Preflop depth is small: plain recursion, one seat's reach saved per level.
  auto visit = [&](auto&& self, std::uint32_t node) -> void {
    const std::int32_t index = preflop_index[node];
    if (index < 0) return;
    const std::size_t d = static_cast<std::size_t>(index);
    const WalkNode& w = walk_nodes[node];
    const int p = w.actor;
    const std::size_t k = w.child_count;
    // Both marks must come from this game with this sampling, or the indexes below would run past
    // their rows.
    PLO_CHECK(d < newer.rows.size() && d < older.rows.size() && newer.rows[d].size() == k * n &&
              older.rows[d].size() == k * n);
    const std::vector<std::uint16_t>& nw = newer.rows[d];
    const std::vector<std::uint16_t>& od = older.rows[d];
    for (std::uint64_t j = 0; j < n; ++j) {
      const double kw = static_cast<double>(classes->class_size[j * step]) * reach[p][j];
      if (kw == 0) continue;
      double distance = 0;
      for (std::size_t a = 0; a < k; ++a)
        distance += std::fabs(static_cast<double>(nw[a * n + j]) - static_cast<double>(od[a * n + j]));
      weight += kw;
      // Half the summed differences: going from 0.5 / 0.5 to 0.7 / 0.3 is a change of 0.2. The
      // division by 65535 turns 16-bit shares back into fractions.
      change += kw * (0.5 * distance / 65535.0);
    }
    const std::vector<multiway::GameNode>& nodes = game.nodes;
    for (std::size_t a = 0; a < k; ++a) {
      const std::uint32_t child = nodes[node].children[a];
      // Tests the game's own children, so a street end has index -1 and stops the descent there.
      if (preflop_index[child] < 0) continue;
      const std::vector<double> saved_reach = reach[p];
      // Only the acting seat's reach shrinks with its choice; it is put back after the child so
      // that sibling actions start from the same values.
      for (std::uint64_t j = 0; j < n; ++j) reach[p][j] *= static_cast<double>(nw[a * n + j]) / 65535.0;
      self(self, child);
      reach[p] = saved_reach;
    }
  };
  visit(visit, 0);
  return weight > 0 ? change / weight : 0.0;
}

}  // namespace plo::preflop::multi
