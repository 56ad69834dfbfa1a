/*
 * Checks a postflop spot for two or three players, sizes its tables and builds the solver for it.
 * The internal build does the checks, hands, classes, game and layout without allocating regrets,
 * sums or values, so estimate reports the same numbers that create allocates from. create then
 * fetches the run-outs for the flop, flattens the game into steps whose child lists skip street
 * ends, and makes the tables. The run-outs of the last flop are kept in one entry shared by all
 * callers under a lock.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "core/fatal.h"
#include "core/solver/parallel.h"
#include "preflop/threeway/solver.h"

namespace plo::preflop::threeway {

// The checks, hands, classes, game and table layout of a spot: everything
// `estimate` reports and `create` builds on.
struct Built {
  std::vector<Hands> hands;
  std::vector<SuitMap> symmetry_list;
  std::vector<Card> flop;
  multiway::Game game;
  // start is the entry of the node's first action in row 0, and stride the distance to the same
  // action one row on, so action a in row r is at start + r x stride + a.
  std::vector<std::uint64_t> start, stride;  // per node; 0 off decisions
  std::uint64_t entries = 0;
  std::uint64_t value_count = 0;
  std::array<std::uint64_t, 3> decisions{};
  // Sampled classes times actions, summed over the flop decisions; it only feeds the memory
  // figure.
  std::uint64_t mark_cells = 0;
  WalkNodes walk;  // what one walk from the flop visits, by seat
};

namespace {

// The same total the postflop spots refuse beyond (hundredths of a big blind).
constexpr std::int64_t kMaxTotalHundredths = 1'000'000'000;
constexpr std::uint64_t kFixedBytes = 6'860'000;

// Rows one seat's table needs on a street: one per hand class on the flop, but a count set by the
// grades alone on the turn and river. With the grade limits checked in build these products stay
// small; only the later product with the stride can overflow.
std::uint64_t street_rows(const PostGrades& g, int street, std::uint64_t classes) {
  switch (street) {
    case 1:
      return classes;
    case 2:
      return 441ull * g.turn;
    default:
      return (g.every_river ? 4802ull : 400ull) * g.river;
  }
}

// Both helpers return true when the result fits. After false, out holds a wrapped value and must
// not be used.
bool mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool add(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return !__builtin_add_overflow(a, b, &out); }

// Per seat and card, the hands holding the card as a bit set over the hands:
// the hands free of a dead set are the zero bits of the OR of its cards' sets.
struct CardIndex {
  std::size_t words = 0;
  std::vector<std::uint64_t> bits;  // 52 x words
  std::uint64_t tail = 0;           // valid bits of the last word

  explicit CardIndex(const Hands& h) : words((h.size() + 63) / 64), bits(52 * words, 0) {
    for (std::size_t i = 0; i < h.size(); ++i)
      for (Card c : h.cards[i]) bits[c * words + i / 64] |= std::uint64_t{1} << (i % 64);
    const std::size_t r = h.size() % 64;
    // With 70 hands there are two words and r is 6, so the tail keeps the low 6 bits. A remainder
    // of 0 means the last word is full, where the shift formula would give an empty mask.
    tail = r == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << r) - 1;
  }
  // Calls f(hand) for each hand free of `dead`, in order, until f returns true.
  template <class F>
  bool any_free(CardSet dead, F&& f) const {
    std::array<const std::uint64_t*, 12> rows{};
    int n = 0;
    for (CardSet d = dead; d != 0 && n < 12; d &= d - 1) rows[n++] = &bits[std::countr_zero(d) * words];
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t taken = 0;
      for (int k = 0; k < n; ++k) taken |= rows[k][w];
      // Unused high bits of the last word are never taken, so without the tail they would look
      // like free hands and hand f an index past the range.
      std::uint64_t free = ~taken & (w + 1 == words ? tail : ~std::uint64_t{0});
      for (; free != 0; free &= free - 1)
        if (f(w * 64 + std::countr_zero(free))) return true;
    }
    return false;
  }
};

// Whether some set of hands, one per seat, holds no card twice. Depth-first,
// smallest range first, with the dead sets known to fail remembered per
// depth so overlapping ranges do not make the search quadratic.
bool clash_free_deal_exists(std::span<const Hands> seats) {
  std::vector<std::size_t> order(seats.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return seats[a].size() < seats[b].size(); });
  std::vector<CardIndex> index;
  // The index follows the search order, so it is looked up by depth and not by seat.
  for (std::size_t s : order) index.emplace_back(seats[s]);
  std::vector<std::unordered_set<CardSet>> failed(seats.size());
  auto search = [&](auto&& self, std::size_t depth, CardSet dead) -> bool {
    if (depth == order.size()) return true;
    // Whether the remaining seats can be dealt depends only on the depth and the dead cards, not
    // on which hands used them, so one failure answers for each later path that arrives with the
    // same set.
    if (failed[depth].contains(dead)) return false;
    const Hands& h = seats[order[depth]];
    const bool found =
        index[depth].any_free(dead, [&](std::size_t i) { return self(self, depth + 1, dead | h.masks[i]); });
    if (!found) failed[depth].insert(dead);
    return found;
  };
  return search(search, 0, 0);
}

// Bytes from the layout alone, before anything is allocated. memory_bytes does the same sum over a
// built solver, so a change to a table's width or to the marks has to go into both.
std::uint64_t memory_of(const Built& b, Precision p) {
  const std::uint64_t regret = p == Precision::compact ? 1 : regret_width(p);
  return b.entries * regret + b.entries * sum_width(p) + b.value_count * 8 + 6 * b.mark_cells + kFixedBytes;
}

Result<Built> build(const ThreeWayConfig& c) {
  if (c.players != 2 && c.players != 3) return fail(kTwoOrThree);
  if (c.grades.turn < 2 || c.grades.turn > 28 || c.grades.river < 2 || c.grades.river > 127) return fail(kLevels);
  Result<std::vector<Card>> flop = parse_cards(c.board);
  if (!flop) return fail(flop.error());
  if (flop->size() != 3) return fail(kThreeCards);
  if (c.ranges.size() != c.players)
    return fail("Give a range for each of the " + std::to_string(c.players) + " players.");
  if (c.stack < 1 || c.pot < 1) return fail(kAboveZero);
  // The product is taken in 64 bits, so large stacks reach the limit check instead of overflowing
  // first.
  const std::int64_t total = std::int64_t{c.players} * c.stack + c.pot;
  if (total >= kMaxTotalHundredths) return fail(kTooManyChips);
  if (c.batches == 0 || c.walks == 0) return fail(kNoWalks);

  Built b;
  b.flop = std::move(*flop);
  CardSet flop_mask = 0;
  for (Card x : b.flop) flop_mask |= card_bit(x);
  for (int s = 0; s < c.players; ++s) {
    Result<Hands> h = hands_of(c.ranges[s], flop_mask);
    if (!h) return fail(h.error());
    b.hands.push_back(std::move(*h));
  }
  // Ranges can be fine one by one and still leave no joint deal, for instance when two seats hold
  // only the same single hand.
  if (!clash_free_deal_exists(b.hands)) return fail(kNoDeal);
  b.symmetry_list = symmetries(flop_mask, b.hands);
  // Classes come from the symmetries that the flop and the ranges share, and the layout below
  // reads class_count, so this order must stay.
  assign_classes(b.hands, b.symmetry_list);

  TreeConfig tree;
  // Each seat's even share of the pot counts as chips already put in. With a stack of 10,000 and a
  // pot of 650 for three, the tree stack is 10,216 and the 2 left over go to the game separately.
  tree.stack = static_cast<std::int32_t>(c.stack + c.pot / c.players);
  tree.small_blind = 50;
  tree.big_blind = 100;
  tree.raises = {100.0};
  tree.limp = true;
  tree.max_raises = 5;
  tree.allin_threshold = c.postflop.allin_threshold;
  Result<multiway::Game> game = multiway::Game::postflop(tree, c.postflop, c.players, c.pot / c.players,
                                                         c.pot % c.players);
  if (!game) return fail(game.error());
  b.game = std::move(*game);

  // Layout: groups (street, seat) in the order flop 0..2, turn 0..2, river 0..2.
  const std::size_t n = b.game.nodes.size();
  b.start.assign(n, 0);
  b.stride.assign(n, 0);
  std::array<std::uint64_t, 9> group_stride{};
  std::vector<std::uint64_t> column(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const multiway::GameNode& node = b.game.nodes[i];
    if (node.kind != multiway::GameKind::kDecision) continue;
    const std::size_t k = node.children.size();
    if (k > kMaxActions)
      return fail("A decision has " + std::to_string(k) + " actions; at most " + std::to_string(kMaxActions) +
                  " are allowed.");
    PLO_CHECK(node.street >= 1 && node.street <= 3 && node.player < 3 && k >= 1);
    const int g = (node.street - 1) * 3 + node.player;
    // Decisions of one street and seat sit side by side in a row, and this is the node's offset in
    // it. Nodes with 3 and then 2 actions get columns 0 and 3 and a stride of 5, so the second
    // node's first action in row 7 is 7 x 5 + 3 = 38 into the block. It must be read before the
    // stride grows.
    column[i] = group_stride[g];
    group_stride[g] += k;
    ++b.decisions[node.street - 1];
  }
  std::array<std::uint64_t, 9> block_start{};
  std::uint64_t at = 0;
  for (int g = 0; g < 9; ++g) {
    const int seat = g % 3;
    // With two players seat 2 has no hands to ask for a class count, and no decisions either, so
    // its stride of 0 keeps its groups empty on every street.
    const std::uint64_t classes = seat < c.players ? b.hands[seat].class_count() : 0;
    std::uint64_t cells = 0;
    if (!mul(street_rows(c.grades, g / 3 + 1, classes), group_stride[g], cells)) return fail(kTooLarge);
    block_start[g] = at;
    if (!add(at, cells, at)) return fail(kTooLarge);
  }
  b.entries = at;
  std::uint64_t total_classes = 0;
  for (const Hands& h : b.hands) total_classes += h.class_count();
  // A second pass is needed because a stride is final only after every node was counted, and a
  // block start only after the blocks before it were sized.
  for (std::size_t i = 0; i < n; ++i) {
    const multiway::GameNode& node = b.game.nodes[i];
    if (node.kind != multiway::GameKind::kDecision) continue;
    const int g = (node.street - 1) * 3 + node.player;
    b.start[i] = block_start[g] + column[i];
    b.stride[i] = group_stride[g];
    if (node.street == 1) {
      std::uint64_t cells = 0;
      if (!mul(sample_count(b.hands[node.player].class_count()), node.children.size(), cells) ||
          !add(b.mark_cells, cells, b.mark_cells))
        return fail(kTooLarge);
    }
  }
  // Value offsets are 32-bit.
  if (!mul(total_classes, b.decisions[0], b.value_count) || b.value_count > kNone) return fail(kTooLarge);
  // The counter learns the tree's shape only from child counts, so nodes must come in pre-order,
  // each followed by its subtrees; storage order is relied on for that. With two players the third
  // seat is simply unused.
  WalkCounter counter(3);
  for (const multiway::GameNode& node : b.game.nodes) {
    switch (node.kind) {
      case multiway::GameKind::kDecision:
        counter.decision(node.player, static_cast<std::uint32_t>(node.children.size()));
        break;
      case multiway::GameKind::kStreetEnd: counter.pass(); break;
      default: counter.leaf(); break;
    }
  }
  b.walk = counter.total();
  // An iteration is never cut short, so what it walks is bounded here,
  // where every create, estimate and opened file passes.
  if (Status s = check_three_way_walks(c.players, c.batches, c.walks, b.walk, memory_of(b, c.precision)); !s)
    return fail(s.error());
  return b;
}

}  // namespace

// Takes every d-th class so that at most 8,192 are sampled: 20,000 classes give (20,000 + 8,191) /
// 8,192 = 3, and sample_count then gives 6,667. Up to 8,192 classes the step is 1 and each class
// is taken; with no classes the count is 0.
std::uint32_t sample_step(std::uint64_t classes) {
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (classes + 8191) / 8192));
}
std::uint32_t sample_count(std::uint64_t classes) {
  const std::uint64_t d = sample_step(classes);
  return static_cast<std::uint32_t>((classes + d - 1) / d);
}

Runouts Runouts::build(std::span<const Card> flop, const PostGrades& grades, std::span<const SuitMap> symmetry_list) {
  Runouts r;
  std::copy(flop.begin(), flop.end(), r.flop.begin());
  // 255 marks the flop cards, which have no live index.
  r.live_index.fill(255);
  int k = 0;
  for (int card = 0; card < 52; ++card) {
    if (std::find(flop.begin(), flop.end(), Card(card)) != flop.end()) continue;
    r.live[k] = static_cast<Card>(card);
    r.live_index[card] = static_cast<std::uint8_t>(k);
    ++k;
  }
  // Fails if the flop repeats a card, since more than kLive cards would then remain.
  PLO_CHECK(k == kLive);
  r.turn.resize(kLive);
  // Each index writes only its own slot, which lets the boards be graded in parallel without a
  // lock.
  for_each_index(kLive, true, [&](std::size_t t) {
    const std::array<Card, 4> board{flop[0], flop[1], flop[2], r.live[t]};
    r.turn[t] = StreetBuckets::build(board, grades.turn);
  });
  // The same two cards make the same river board in either order, so only pairs with the lower
  // index first are graded. Their slots in r.river are the only ones filled, and a lookup has to
  // put the lower index first.
  std::vector<std::pair<int, int>> pairs;
  for (int t = 0; t < kLive; ++t)
    for (int v = t + 1; v < kLive; ++v) pairs.emplace_back(t, v);
  std::vector<StreetBuckets> built(pairs.size());
  for_each_index(pairs.size(), true, [&](std::size_t i) {
    const std::array<Card, 5> board{flop[0], flop[1], flop[2], r.live[pairs[i].first], r.live[pairs[i].second]};
    built[i] = StreetBuckets::build(board, grades.river);
  });
  r.river.resize(kLive * kLive);
  for (std::size_t i = 0; i < pairs.size(); ++i)
    r.river[pairs[i].first * kLive + pairs[i].second] = std::move(built[i]);
  for (int t = 0; t < kLive; ++t) {
    // Cards that the symmetries map onto each other share the smallest live index among them. If a
    // map takes index 5 to 2, both end in class 2.
    std::uint8_t best = static_cast<std::uint8_t>(t);
    for (const SuitMap& s : symmetry_list) best = std::min(best, r.live_index[map_card(s, r.live[t])]);
    r.turn_class[t] = best;
  }
  r.runout_id.assign(kLive * kLive, 0);
  for (int t = 0; t < kLive; ++t)
    for (int v = 0; v < kLive; ++v) {
      if (t == v) continue;
      std::uint16_t id = 0;
      if (grades.every_river) {
        // Codes run up to 48 x 49 + 48 = 2,400, so the first map replaces this start value. Turn
        // and river go through the same map together; taking the smallest index for each card
        // alone could join run-outs that no single symmetry connects.
        int best = kLive * kLive;
        for (const SuitMap& s : symmetry_list)
          best = std::min(best, r.live_index[map_card(s, r.live[t])] * kLive + r.live_index[map_card(s, r.live[v])]);
        id = static_cast<std::uint16_t>(best);
      } else {
        const std::array<Card, 5> five{flop[0], flop[1], flop[2], r.live[t], r.live[v]};
        id = static_cast<std::uint16_t>(runout_class(five));
      }
      r.runout_id[t * kLive + v] = id;
    }
  return r;
}

// Turns hundredths into big blinds and takes the rake once per node. The node's player is read by
// kind: the acting seat at a decision, the winner at a fold, and the active value at a showdown.
Step node_step(const multiway::GameNode& node, float dead, const Rake& rake_config) {
  Step st;
  std::array<float, 3> commit{};
  for (int seat = 0; seat < 3; ++seat) commit[seat] = static_cast<float>(node.commit[seat]) / 100.0f;
  const float gross = commit[0] + commit[1] + commit[2] + dead;
  float rake = rake_config.percent * gross / 100.0f;
  // A cap of 0 means no cap. On a gross pot of 20 at 5% the rake is 1, and a cap of 0.5 lowers it
  // to 0.5.
  if (rake_config.cap > 0) rake = std::min(rake, rake_config.cap);
  const float net = gross - rake;
  st.actions = static_cast<std::uint8_t>(node.children.size());
  st.amounts = commit;
  st.pot = gross;
  switch (node.kind) {
    case multiway::GameKind::kDecision:
      st.kind = StepKind::decision;
      st.seat = node.player;
      st.street = node.street;
      break;
    case multiway::GameKind::kFold:
      st.kind = StepKind::fold;
      // A fold stores each seat's gain instead of its commitment. With 5 and 5 in, nothing dead
      // and 0.5 rake, the winner gets 9.5 - 5 = 4.5 and the other seat -5.
      for (int seat = 0; seat < 3; ++seat) st.amounts[seat] = seat == node.player ? net - commit[seat] : -commit[seat];
      break;
    case multiway::GameKind::kShowdown:
      st.kind = StepKind::showdown;
      st.pot = net;
      st.active = node.player;
      break;
    case multiway::GameKind::kStreetEnd:
      // Never visited: the children list skips street ends.
      st.kind = StepKind::showdown;
      break;
  }
  return st;
}

// Goes through the same build as create, so a config refused there is refused here with the same
// message.
Result<Estimate> ThreeWaySolver::estimate(const ThreeWayConfig& config) {
  Result<Built> b = build(config);
  if (!b) return fail(b.error());
  Estimate e;
  e.decisions = b->decisions;
  e.memory_bytes = memory_of(*b, config.precision);
  e.entries = b->entries;
  for (const Hands& h : b->hands) e.hands.push_back(h.size());
  e.walk = b->walk;
  e.walk_weight = three_way_walk_weight(config.players, b->walk, e.memory_bytes);
  return e;
}

// Widths come from the form the tables really have, not from the configured precision.
std::uint64_t ThreeWaySolver::memory_bytes() const {
  const std::uint64_t regret = regrets.form() == Shared::Form::compact ? regrets.size()
                               : regrets.form() == Shared::Form::full  ? regrets.size() * 4
                                                                        : regrets.size() * 2;
  const std::uint64_t sum = sums.size() * (sums.form() == Shared::Form::full ? 4 : 2);
  std::uint64_t mark_cells = 0;
  for (std::uint32_t node : flop_decisions)
    mark_cells += std::uint64_t{sample_count(hands[steps[node].seat].class_count())} * steps[node].actions;
  return regret + sum + values.size() * 8 + 6 * mark_cells + kFixedBytes;
}

namespace {

// Grading every turn and river board (1,176 of them) costs more than all the
// rest of building a small solve. The run-outs depend only on the flop, the
// grades and the suit symmetries, so a solve built again for the same flop
// (a restore, a baseline, a reopened file) copies the last ones instead of
// grading again: one entry of about 7 MB, and the same run-outs either way.
Runouts runouts_for(std::span<const Card> flop, const PostGrades& grades, std::span<const SuitMap> symmetry_list) {
  struct Last {
    std::vector<Card> flop;
    PostGrades grades;
    std::vector<SuitMap> symmetry_list;
    std::shared_ptr<const Runouts> runouts;
  };
  static std::mutex lock;
  static Last last;
  // Call only with the lock held. The null test comes first because nothing is stored before the
  // first build.
  auto same = [&] {
    return last.runouts && std::ranges::equal(last.flop, flop) && last.grades == grades &&
           std::ranges::equal(last.symmetry_list, symmetry_list);
  };
  {
    std::lock_guard hold(lock);
    if (same()) return *last.runouts;
  }
  // Grading runs outside the lock so that callers wanting the stored run-outs do not wait. Two
  // threads may then grade the same flop at once; the later one replaces the entry with equal
  // data, and each returns its own copy.
  auto built = std::make_shared<const Runouts>(Runouts::build(flop, grades, symmetry_list));
  std::lock_guard hold(lock);
  last = Last{{flop.begin(), flop.end()}, grades, {symmetry_list.begin(), symmetry_list.end()}, built};
  return *built;
}

}  // namespace

ThreeWaySolver::Tables ThreeWaySolver::empty_tables(const ThreeWayConfig& config, std::uint64_t entries) {
  Tables t;
  switch (config.precision) {
    case Precision::full:
      t.regrets = Shared::make(entries, 4);
      t.sums = Shared::make(entries, 4);
      break;
    case Precision::half_regrets:
      t.regrets = Shared::make(entries, 2);
      t.sums = Shared::make(entries, 4);
      break;
    case Precision::half:
      t.regrets = Shared::make(entries, 2);
      t.sums = Shared::make(entries, 2);
      break;
    case Precision::compact: {
      // All chips in play, in big blinds: three stacks of 10,000 and a pot of 650 give 306.5.
      const float bound =
          static_cast<float>(std::int64_t{config.players} * config.stack + config.pot) / 100.0f;
      t.regrets = Shared::compact(entries, 0, bound);
      t.sums = Shared::make(entries, 2);
      break;
    }
  }
  return t;
}

// Covers regrets and sums only; values, marks and the fixed part are counted in memory_bytes.
std::uint64_t ThreeWaySolver::tables_memory_bytes(Precision precision, std::uint64_t entries) {
  const std::uint64_t regret = precision == Precision::compact ? 1 : regret_width(precision);
  return entries * (regret + sum_width(precision));
}

Result<std::unique_ptr<ThreeWaySolver>> ThreeWaySolver::create(ThreeWayConfig config, bool make_tables) {
  Result<Built> built = build(config);
  if (!built) return fail(built.error());
  Built& b = *built;
  auto sv = std::make_unique<ThreeWaySolver>();
  ThreeWaySolver& s = *sv;
  s.players = config.players;
  // Must run before config is moved away at the end.
  s.runout_data = runouts_for(b.flop, config.grades, b.symmetry_list);
  s.hands = std::move(b.hands);
  s.game = std::move(b.game);
  s.entries = b.entries;

  const std::size_t n = s.game.nodes.size();
  const float dead = static_cast<float>(config.pot % config.players) / 100.0f;
  std::uint64_t total_classes = 0;
  for (const Hands& h : s.hands) total_classes += h.class_count();
  std::uint64_t value_at = 0;
  s.steps.resize(n);
  s.children.reserve(n);
  s.flop_position.assign(n, kNone);
  s.parent.assign(n, -1);
  s.parent_action.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const multiway::GameNode& node = s.game.nodes[i];
    Step& st = s.steps[i];
    st = node_step(node, dead, config.rake);
    st.first_child = static_cast<std::uint32_t>(s.children.size());
    for (std::size_t a = 0; a < node.children.size(); ++a) {
      std::uint32_t child = node.children[a];
      // The parent is recorded before street ends are skipped. Going down through children jumps
      // over a street end, while going up through parent still passes it.
      s.parent[child] = static_cast<std::int32_t>(i);
      s.parent_action[child] = static_cast<std::uint8_t>(a);
      while (s.game.nodes[child].kind == multiway::GameKind::kStreetEnd) child = s.game.nodes[child].children.at(0);
      s.children.push_back(child);
    }
    if (st.kind == StepKind::decision) {
      st.start = b.start[i];
      st.stride = b.stride[i];
      if (st.street == 1) {
        // The cast loses nothing, because build refused value counts above the 32-bit range.
        st.value_offset = static_cast<std::uint32_t>(value_at);
        value_at += total_classes;
        // flop_position is the inverse of flop_decisions and stays kNone for every other node.
        s.flop_position[i] = static_cast<std::uint32_t>(s.flop_decisions.size());
        s.flop_decisions.push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
  PLO_CHECK(value_at == b.value_count);
  // Without this the regrets and sums stay as constructed, for a caller that puts its own tables
  // in.
  if (make_tables) {
    Tables tables = empty_tables(config, s.entries);
    s.regrets = std::move(tables.regrets);
    s.sums = std::move(tables.sums);
  }
  s.values = large::Buffer<std::uint64_t>::zeroed(b.value_count);
  // Where each seat's classes begin within one flop decision's values. Counts of 500, 300 and 200
  // give 0, 500 and 800, in a slice of 1,000; with two players the third base is unused.
  s.value_bases = {0, s.hands[0].class_count(), s.players == 3 ? s.hands[0].class_count() + s.hands[1].class_count() : 0};
  s.starting_share = static_cast<float>(config.pot / config.players) / 100.0f;
  s.config = std::move(config);
  return sv;
}

}  // namespace plo::preflop::threeway
