// Building the multi-player solver: the table layout by street and seat, the
// fingerprint, the walk nodes with street ends resolved and rake applied, the
// tables by precision, and the byte counts.
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "core/fatal.h"
#include "preflop/buckets.h"
#include "preflop/multi/solver.h"

namespace plo::preflop::multi {
namespace {

using multiway::GameKind;
using multiway::GameNode;

// Rows in one block: a row per class preflop, and groups times rows on later streets. The grain
// arrays begin at the flop, so street 1 reads entry 0. The first factor is widened so that the
// product is formed in 64 bits.
std::uint64_t street_rows(int street, const GrainCounts& counts, std::uint64_t classes) {
  if (street == 0) return classes;
  return std::uint64_t{counts.groups[street - 1]} * counts.rows[street - 1];
}

// Marks hold 16-bit shares; from four players on only every sixteenth class.
std::uint64_t mark_bytes(std::uint64_t preflop, int players) {
  // Eight bytes an entry cover four marks of two-byte shares: `iterate` keeps three and holds a
  // fourth briefly, appending the new one before it erases the oldest. 1600 entries give 12800
  // bytes for three players and 800 for four.
  return players >= 4 ? preflop * 8 / 16 : preflop * 8;
}

// For 1000 entries of which 100 are preflop: 4000 bytes in full, 2000 in either half form, and 900
// + 200 = 1100 in compact, which spends one byte on a postflop entry and two on a preflop one.
// `preflop` must not exceed `total`, or the unsigned difference wraps.
std::uint64_t regret_bytes(Precision p, std::uint64_t total, std::uint64_t preflop) {
  switch (p) {
    case Precision::full: return 4 * total;
    case Precision::half_regrets:
    case Precision::half: return 2 * total;
    case Precision::compact: break;
  }
  return (total - preflop) + 2 * preflop;
}

// `decisions` and `actions` count the preflop ones only, as node values and action values exist
// for no other street. This has to stay in step with `memory_bytes`, which works out the same sum
// from the tables actually held.
std::uint64_t table_bytes(Precision p, int players, std::uint64_t total, std::uint64_t preflop,
                          std::uint64_t decisions, std::uint64_t actions) {
  return regret_bytes(p, total, preflop) + decisions * (std::uint64_t{kClassCount} * 8) +
         actions * (std::uint64_t{kClassCount} * 2) + preflop * static_cast<std::uint64_t>(sum_width(p)) +
         mark_bytes(preflop, players);
}

// Counts capacities rather than sizes, because the spare room of a vector is held in memory too.
std::uint64_t game_node_bytes(const multiway::Game& game) {
  std::uint64_t bytes = game.nodes.capacity() * sizeof(GameNode);
  for (const GameNode& n : game.nodes)
    bytes += n.moves.capacity() * sizeof(multiway::Move) + n.children.capacity() * sizeof(std::uint32_t);
  return bytes;
}

// An allowance per board being walked for its BoardData (about 17 KB, 330 KB
// with the runout samples of the equity grain); one board per pool thread.
constexpr std::uint64_t kBoardScratchBytes = 512u << 10;

using Widths = std::array<std::array<std::uint64_t, kSeats>, 4>;

std::string too_many_actions(std::size_t k) {
  return "A decision has " + std::to_string(k) + " actions; at most " + std::to_string(kMaxActions) +
         " are allowed.";
}

// Where each (street, seat) block starts, blocks street-major then by seat;
// `total` and `preflop` entries as in `TableLayout`.
struct Blocks {
  Widths base{};
  std::uint64_t total = 0;
  std::uint64_t preflop = 0;
};

// With 10 classes, and preflop widths of 3 for seat 0 and 2 for seat 1, the bases are 0 and 30 and
// the preflop part ends at 50. Seats with no decisions get an empty block, so they share the next
// base and add nothing.
Blocks blocks(const Widths& width, const Grain& grain, std::uint64_t classes) {
  const GrainCounts counts = grain_counts(grain);
  Blocks out;
  std::uint64_t running = 0;
  for (int s = 0; s < 4; ++s) {
    const std::uint64_t rows = street_rows(s, counts, classes);
    for (int p = 0; p < kSeats; ++p) {
      out.base[s][p] = running;
      running += rows * width[s][p];
    }
    // Street 0 is laid first, so the preflop entries are exactly the indexes below `preflop`. The
    // strategy sums rely on this to share indexes with the regrets, and the compact table to split
    // there.
    if (s == 0) out.preflop = running;
  }
  out.total = running;
  return out;
}

// The fingerprint, fed node by node in pre-order.
struct Fingerprint {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // The xor comes before the multiply, so the result depends on the order of the bytes as well as
  // on their values. Any change to what is fed, or in which order, changes the fingerprints.
  void byte(std::uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  // Low byte first by shifting, so the result does not depend on the byte order of the machine.
  void u64(std::uint64_t x) {
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(x >> (8 * i)));
  }
  void start(int players, std::uint64_t total, std::uint64_t preflop) {
    u64(static_cast<std::uint64_t>(players));
    u64(total);
    u64(preflop);
  }
  void node(GameKind kind, std::uint8_t player, std::uint8_t street, std::uint64_t children,
            std::pair<std::uint64_t, std::uint64_t> placement) {
    byte(static_cast<std::uint8_t>(kind));
    byte(player);
    // The street of a node that is no decision is fed as 0, so whatever it happens to carry there
    // cannot alter the fingerprint.
    byte(kind == GameKind::kDecision ? street : 0);
    u64(children);
    u64(placement.first);
    u64(placement.second);
  }
};

// What the estimate and the layout read from a game, gathered by a walk that
// keeps no node. Capacities are those of the built game's lists.
struct Census {
  std::uint64_t nodes = 0;
  std::uint64_t move_capacity = 0;
  std::uint64_t children = 0;
  std::array<std::uint64_t, 4> decisions{};
  Widths width{};
  std::size_t too_many = 0;  // the first decision over the action limit, in node order: its actions
  WalkCounter walk{kSeats};

  // Static with an untyped context, so that the game walk can call it through a plain function
  // pointer. An oversized decision does not stop the walk: it is noted here and `census_of` turns
  // it into the refusal afterwards.
  static void visit(void* context, const multiway::Seen& n) {
    Census& c = *static_cast<Census*>(context);
    switch (n.kind) {
      case GameKind::kDecision: c.walk.decision(n.player, n.children); break;
      case GameKind::kStreetEnd: c.walk.pass(); break;
      default: c.walk.leaf(); break;
    }
    ++c.nodes;
    c.move_capacity += n.move_capacity;
    c.children += n.children;
    if (n.kind != GameKind::kDecision) return;
    if (n.children > kMaxActions && c.too_many == 0) c.too_many = n.children;
    // Guards the two array indexes below; both arrays have four streets, and `width` has `kSeats`
    // seats.
    PLO_CHECK(n.street <= 3 && n.player < kSeats);
    ++c.decisions[n.street];
    c.width[n.street][n.player] += n.children;
  }
};

// The second walk of the fingerprint: placements from the census's widths.
struct Placing {
  Fingerprint print;
  Blocks at;
  // The finished widths of the first walk. A stride is the width of the whole block, which is
  // unknown until the last decision of that block has been seen, hence two walks.
  Widths width{};
  // Columns already handed out in each block, growing as the walk goes.
  Widths column{};

  // Has to give each decision the placement `layout` gives it. Two decisions of one seat and
  // street with 3 and 2 actions get base + 0 and base + 3, both with stride 5.
  static void visit(void* context, const multiway::Seen& n) {
    Placing& p = *static_cast<Placing*>(context);
    std::pair<std::uint64_t, std::uint64_t> placement{0, 0};
    if (n.kind == GameKind::kDecision) {
      placement = {p.at.base[n.street][n.player] + p.column[n.street][n.player], p.width[n.street][n.player]};
      p.column[n.street][n.player] += n.children;
    }
    p.print.node(n.kind, n.player, n.street, n.children, placement);
  }
};

// The game of a configuration walked once, unbuilt, for its census; with the
// build's refusals in the build's order.
struct Walked {
  // Kept beside the census because `shape_of` walks the same game a second time.
  multiway::GameWalk walk;
  Census census;
};

// Writes the default board count into `config`, so callers pass their own copy and read `boards`
// from it afterwards. The order of the refusals mirrors `build`: the game, the grain, then the
// action limit.
Result<Walked> census_of(MultiConfig& config) {
  if (config.boards == 0) config.boards = MultiSolver::default_boards(config.players);
  Result<multiway::GameWalk> walk =
      multiway::GameWalk::make(config.tree, config.postflop, config.players, config.open_limp);
  if (!walk) return fail(walk.error());
  if (Status s = check_grain(config.postflop.grain); !s) return fail(s.error());
  Walked out{std::move(walk).value(), {}};
  out.walk.walk(&Census::visit, &out.census);
  if (out.census.too_many != 0) return fail(too_many_actions(out.census.too_many));
  return out;
}

// What a walk reads and writes: the regrets and strategy sums, and the walk
// nodes with their child list.
std::uint64_t walk_bytes(const MultiConfig& c, std::uint64_t total, std::uint64_t preflop, std::uint64_t nodes) {
  return regret_bytes(c.precision, total, preflop) + preflop * static_cast<std::uint64_t>(sum_width(c.precision)) +
         nodes * (sizeof(WalkNode) + sizeof(std::uint32_t));
}

struct Built {
  multiway::Game game;
  TableLayout layout;
};

// Keep the order of the checks in step with `census_of`, or `estimate` and `make` would give
// different errors for a configuration that breaks several rules.
Result<Built> build(MultiConfig& config) {
  if (config.boards == 0) config.boards = MultiSolver::default_boards(config.players);
  Result<multiway::Game> game = multiway::Game::build(config.tree, config.postflop, config.players, config.open_limp);
  if (!game) return fail(game.error());
  if (Status s = check_grain(config.postflop.grain); !s) return fail(s.error());
  Result<TableLayout> placed = layout(game->nodes, config.postflop.grain, kClassCount);
  if (!placed) return fail(placed.error());
  return Built{std::move(game).value(), std::move(placed).value()};
}

}  // namespace

// Two passes, since the stride is known only once every decision of a block is counted. One row
// holds the actions of all decisions of that seat and street side by side. If seat 0 has preflop
// decisions of 3 and 2 actions at base 0, they get (0, 5) and (3, 5), and row 4, action 1 of the
// second is entry 3 + 4 * 5 + 1 = 24.
Result<TableLayout> layout(const std::vector<GameNode>& nodes, const Grain& grain, std::uint64_t classes) {
  Widths width{};
  TableLayout out;
  out.placement.assign(nodes.size(), {0, 0});
  // First the column of each decision within its (street, seat) block.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const GameNode& n = nodes[i];
    if (n.kind != GameKind::kDecision) continue;
    const std::size_t k = n.children.size();
    if (k > kMaxActions) return fail(too_many_actions(k));
    PLO_CHECK(n.street <= 3 && n.player < kSeats);
    // Only the offset inside the block for now; the second pass adds the base and sets the stride.
    out.placement[i].first = width[n.street][n.player];
    width[n.street][n.player] += k;
  }
  const Blocks at = blocks(width, grain, classes);
  out.preflop = at.preflop;
  out.total = at.total;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const GameNode& n = nodes[i];
    if (n.kind != GameKind::kDecision) continue;
    out.placement[i] = {at.base[n.street][n.player] + out.placement[i].first, width[n.street][n.player]};
  }
  return out;
}

// Feeds the stored nodes in index order. It equals `shape_of` only while the built game stores its
// nodes in the order the unbuilt walk visits them.
std::uint64_t shape_hash(const multiway::Game& game, const TableLayout& layout) {
  Fingerprint print;
  print.start(game.players, layout.total, layout.preflop);
  for (std::size_t i = 0; i < game.nodes.size(); ++i) {
    const GameNode& n = game.nodes[i];
    print.node(n.kind, n.player, n.street, n.children.size(), layout.placement[i]);
  }
  return print.h;
}

// Each deal is walked once per seat, so these make 360 * 3 = 1080 walks per unit of `deals` for
// three players, 720 for four, 450 for five and 360 for six.
std::uint32_t MultiSolver::default_boards(int players) {
  switch (players) {
    case 4: return 180;
    case 5: return 90;
    case 6: return 60;
    default: return 360;
  }
}

// The fingerprint and the estimate walk the game without building it, so a
// game within the node limits is sized in a few megabytes whatever its size.
Result<std::uint64_t> MultiSolver::shape_of(const MultiConfig& config) {
  MultiConfig c = config;
  Result<Walked> walked = census_of(c);
  if (!walked) return fail(walked.error());
  // The blocks need the complete widths, and the totals go into the hash ahead of the nodes, so
  // all of this has to be set before the second walk.
  Placing placing;
  placing.at = blocks(walked->census.width, c.postflop.grain, kClassCount);
  placing.width = walked->census.width;
  placing.print.start(c.players, placing.at.total, placing.at.preflop);
  walked->walk.walk(&Placing::visit, &placing);
  return placing.print.h;
}

Result<MultiEstimate> MultiSolver::estimate(const MultiConfig& config) {
  MultiConfig c = config;
  Result<Walked> walked = census_of(c);
  if (!walked) return fail(walked.error());
  const Census& census = walked->census;
  const Blocks at = blocks(census.width, c.postflop.grain, kClassCount);
  // The same check as in `make`, fed from the census, so that a configuration is refused here
  // before anything large is allocated.
  if (Status s = check_walks(c.players, c.boards, c.deals, c.postflop.grain, census.walk.total(),
                             walk_bytes(c, at.total, at.preflop, census.nodes));
      !s)
    return fail(s.error());
  MultiEstimate e;
  e.decisions = census.decisions;
  const std::uint64_t decisions = census.decisions[0];
  std::uint64_t actions = 0;
  for (std::uint64_t w : census.width[0]) actions += w;
  e.bytes = table_bytes(c.precision, c.players, at.total, at.preflop, decisions, actions);
  e.entries = at.total;
  e.sum_entries = at.preflop;
  e.mark_bytes = mark_bytes(at.preflop, c.players);
  e.walk = census.walk.total();
  e.weights = iteration_weights(static_cast<unsigned>(c.players), c.postflop.grain, e.walk,
                                walk_bytes(c, at.total, at.preflop, census.nodes));
  // As `game_node_bytes` finds them in the game built into storage of its
  // exact size; every child list is made at its length.
  const std::uint64_t game_bytes = census.nodes * sizeof(GameNode) +
                                   census.move_capacity * sizeof(multiway::Move) +
                                   census.children * sizeof(std::uint32_t);
  // Per node a walk node and its `preflop_index` entry, then the child list and
  // `preflop_decisions`. Scratch is charged for the boards that can run at once: 180 boards on 16
  // threads count 16. `hardware_concurrency` may return 0, hence the floor of 1.
  e.other_bytes = game_bytes + census.nodes * (sizeof(WalkNode) + sizeof(std::int32_t)) +
                  census.children * sizeof(std::uint32_t) + decisions * sizeof(std::uint64_t) +
                  std::uint64_t{std::min(c.boards, std::max(1u, std::thread::hardware_concurrency()))} *
                      kBoardScratchBytes;
  return e;
}

Result<std::unique_ptr<MultiSolver>> MultiSolver::make(const MultiConfig& config) {
  MultiConfig c = config;
  Result<Built> built = build(c);
  if (!built) return fail(built.error());
  // After `build`, which has put the default in for `boards` 0.
  {
    // Kinds are mapped to counter calls as in `Census::visit`; the two have to agree for
    // `estimate` and `make` to reach the same verdict.
    WalkCounter counter(kSeats);
    for (const GameNode& n : built->game.nodes) {
      switch (n.kind) {
        case GameKind::kDecision: counter.decision(n.player, static_cast<std::uint32_t>(n.children.size())); break;
        case GameKind::kStreetEnd: counter.pass(); break;
        default: counter.leaf(); break;
      }
    }
    if (Status s = check_walks(c.players, c.boards, c.deals, c.postflop.grain, counter.total(),
                               walk_bytes(c, built->layout.total, built->layout.preflop, built->game.nodes.size()));
        !s)
      return fail(s.error());
  }
  auto solver = std::make_unique<MultiSolver>();
  MultiSolver& s = *solver;
  s.config = c;
  // From here on the nodes are read through `s.game`, as `built->game` has been moved from. The
  // layout stays in `built`, which outlives its uses below.
  s.game = std::move(built->game);
  s.classes = shared_classes();
  const TableLayout& placed = built->layout;
  const std::vector<GameNode>& nodes = s.game.nodes;
  const std::size_t count = nodes.size();

  // Nodes after a street end: a fold there is raked.
  std::vector<std::uint8_t> after_flop(count, 0);
  // One forward pass carries the flag down the tree, which needs every parent at a lower index
  // than its children. Folds that end the hand preflop stay unflagged and pay no rake.
  for (std::size_t i = 0; i < count; ++i)
    for (std::uint32_t child : nodes[i].children)
      after_flop[child] = after_flop[i] || nodes[i].kind == GameKind::kStreetEnd;

  const float big_blind = static_cast<float>(c.tree.big_blind);
  s.walk_nodes.resize(count);
  s.preflop_index.assign(count, -1);
  std::vector<std::uint8_t> preflop_actions;
  for (std::size_t i = 0; i < count; ++i) {
    const GameNode& n = nodes[i];
    WalkNode& w = s.walk_nodes[i];
    w.first_child = static_cast<std::uint32_t>(s.child_list.size());
    for (std::uint32_t child : n.children) {
      std::uint32_t target = child;
      // Links jump over street ends, several in a row if need be, so a walk lands directly on the
      // decision or ending behind them. The street ends keep their own slots, which leaves walk
      // nodes and game nodes with the same indexes.
      while (nodes[target].kind == GameKind::kStreetEnd) {
        PLO_CHECK(!nodes[target].children.empty());
        target = nodes[target].children[0];
      }
      s.child_list.push_back(target);
    }
    PLO_CHECK(n.children.size() <= 255);
    w.child_count = static_cast<std::uint8_t>(n.children.size());
    // Contributions one by one in f32, so no sum of commitments is formed in
    // 32-bit integers.
    float pot = 0;
    for (int p = 0; p < kSeats; ++p) {
      w.payoff[p] = static_cast<float>(n.commit[p]) / big_blind;
      pot += w.payoff[p];
    }
    // A pot of 20 at 5 percent gives a rake of 1, and a cap of 0.6 lowers it to 0.6. A cap of 0
    // means no cap.
    float rake = pot * c.rake.percent / 100.0f;
    if (c.rake.cap > 0) rake = std::min(rake, c.rake.cap);
    w.pot = pot;
    switch (n.kind) {
      case GameKind::kDecision:
        PLO_CHECK(n.street <= 3 && n.player < kSeats);
        w.kind = 0;
        w.start = placed.placement[i].first;
        w.stride = placed.placement[i].second;
        w.actor = n.player;
        w.street = n.street;
        if (n.street == 0) {
          // The index is the position the decision is about to take in `preflop_decisions`, so it
          // must be read before the push. `preflop_actions` grows in the same order.
          w.preflop_index = static_cast<std::int32_t>(s.preflop_decisions.size());
          s.preflop_index[i] = w.preflop_index;
          s.preflop_decisions.push_back(i);
          preflop_actions.push_back(static_cast<std::uint8_t>(n.children.size()));
        }
        break;
      case GameKind::kFold: {
        PLO_CHECK(n.player < kSeats);
        const float paid = after_flop[i] ? rake : 0.0f;
        // Every seat loses what it put in; the winner `n.player` is then given the pot on top, so
        // the negation has to come first. With 3, 1 and 0.5 put in, the seat with 3 wins 4.5 - 3 =
        // 1.5 when no rake is due.
        for (int p = 0; p < kSeats; ++p) w.payoff[p] = -w.payoff[p];
        w.payoff[n.player] = pot - paid + w.payoff[n.player];
        w.kind = 1;
        break;
      }
      case GameKind::kShowdown:
        w.kind = 2;
        // At a showdown `player` carries a bit per seat still in, not a seat number. `payoff`
        // keeps the positive contributions, which `Walk::showdown` subtracts.
        w.seats = n.player;
        w.pot = pot - rake;
        break;
      case GameKind::kStreetEnd:
        // Fills the slot only: no entry of the child list leads to a street end.
        w.kind = 2;
        break;
    }
  }

  s.node_values = ValueCells(std::uint64_t{s.preflop_decisions.size()} * kClassCount);
  s.action_values = ActionValues(preflop_actions, kClassCount, c.tree.stack, c.tree.big_blind, c.players);
  s.shape = shape_hash(s.game, placed);
  switch (c.precision) {
    case Precision::compact: {
      // All stacks together in big blinds: six players with 10000 hundredths at a big blind of 100
      // give 600. The product is taken in 64 bits to keep it from overflowing.
      const float bound = static_cast<float>(std::int64_t{c.players} * std::int64_t{c.tree.stack}) / big_blind;
      s.regrets = Shared::compact(placed.total, placed.preflop, bound);
      break;
    }
    default:
      s.regrets = Shared::make(placed.total, regret_width(c.precision));
  }
  // Only preflop entries have sums. As they come first in the layout, `start + row * stride +
  // action` finds the same entry in both tables.
  s.sums = Shared::make(placed.preflop, sum_width(c.precision));
  return solver;
}

// Read from the forms of the tables rather than from the configured precision. The size of `sums`
// is the number of preflop entries.
std::uint64_t MultiSolver::memory_bytes() const {
  const std::uint64_t preflop = sums.size();
  const std::uint64_t regret = regrets.form() == Shared::Form::full   ? 4 * regrets.size()
                               : regrets.form() == Shared::Form::half ? 2 * regrets.size()
                                                                      : regret_bytes(Precision::compact, regrets.size(),
                                                                                     regrets.compact_part()->split());
  const std::uint64_t sum = sums.form() == Shared::Form::full ? 4 : 2;
  return regret + preflop * sum + node_values.size() * 8 + mark_bytes(preflop, config.players) +
         action_values.size() * 2;
}

// Unlike `other_bytes` in the estimate, this leaves out the scratch of the boards being walked.
std::uint64_t MultiSolver::node_bytes() const {
  return game_node_bytes(game) + walk_nodes.capacity() * sizeof(WalkNode) +
         child_list.capacity() * sizeof(std::uint32_t) + preflop_index.capacity() * sizeof(std::int32_t) +
         preflop_decisions.capacity() * sizeof(std::uint64_t);
}

std::uint64_t MultiSolver::large_page_bytes() const { return regrets.large_bytes() + sums.large_bytes(); }

// The pointers lead into this solver, so the parts must not outlive it. `shape` is handed over by
// value, and `t` is left out because `iterate` sets it afresh.
saved::MultiParts MultiSolver::parts() {
  saved::MultiParts p;
  p.config = &config;
  p.regrets = &regrets;
  p.sums = &sums;
  p.marks = &marks;
  p.values = &node_values;
  p.action_values = &action_values;
  p.iteration = &iteration;
  p.deals = &deals;
  p.value = &value;
  p.settling = &settling;
  p.next_mark = &next_mark;
  p.warm = &warm;
  p.shape = shape;
  return p;
}

}  // namespace plo::preflop::multi
