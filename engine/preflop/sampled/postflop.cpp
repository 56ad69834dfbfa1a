#include "preflop/sampled/config.h"

#include "preflop/tree.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace plo::preflop {

Status PostflopConfig::check_sizes(const PostflopConfig& c) {
  bool good = sizes_valid(c.bet) && sizes_valid(c.raise);
  for (const Sizes& s : c.streets) good = good && sizes_valid(s.bet) && sizes_valid(s.raise);
  if (c.multiway) good = good && sizes_valid(c.multiway->bet) && sizes_valid(c.multiway->raise);
  if (!good)
    return fail("Bet and raise sizes after the flop must be above 0% and at most 100% of the pot, at least one of each.");
  return ok();
}

namespace {

__extension__ typedef unsigned __int128 Wide;

// 20000000 -> "20,000,000".
std::string grouped(Wide n) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n > 0);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// A board's deals (a batch's walks) run one after another on one core, each
// board a task of its own: with fewer boards than cores, or a count that
// does not share evenly, one core walks on while the others wait. So what
// the busiest of the kIterationCores the limit was measured on walks is
// bounded too, to that core's share of kMostIterationUnits; this also
// bounds one board, whatever the total.
constexpr std::uint64_t kIterationCores = 8;
constexpr std::uint64_t kMostCoreUnits = kMostIterationUnits / kIterationCores;

// The boards (or batches) that the busiest core takes.
Wide busiest_share(std::uint32_t units) { return (Wide{units} + kIterationCores - 1) / kIterationCores; }

}  // namespace

double walk_node_weight(unsigned players, std::uint64_t walk_bytes) {
  // A walk's visit reads its record and a cell for each action (the walking
  // seat writes them back). A heads-up visit costs about the same whatever
  // the tables: larger trees, whose records outgrow the caches, measured as
  // slow a cell as large tables. A visit of the multi-player walk, which
  // updates more per visit, goes from 0.25 a cell in a small solve to six
  // times that once what the walk touches passes 768 MiB.
  if (players <= 2) return 0.5;
  const double bytes = static_cast<double>(walk_bytes);
  return 0.25 + 1.25 * std::min(1.0, bytes / (768.0 * 1024 * 1024));
}

IterationWeights iteration_weights(unsigned players, const Grain& grain, const WalkNodes& walk,
                                   std::uint64_t table_bytes) {
  // CPU times measured on this project's 8-core machine, rounded up, in
  // steps of a heads-up walk. A board's buckets sort a few thousand sampled
  // hands (about 1 ms, as long as 8,000-9,000 steps, more with more seats to
  // deal); the "equity" grain also builds 32 runouts of 1,024 hands a board
  // (about 6.5 ms more) and looks every dealt hand up over 16 of them (about
  // 35 steps a walk).
  IterationWeights w;
  w.board = players <= 3 ? 10'000 : players == 4 ? 20'000 : 30'000;
  double per_walk = 10;
  if (grain.kind == Grain::Kind::kEquity) {
    w.board += 60'000;
    per_walk += 40;
  }
  const double node = walk_node_weight(players, table_bytes);
  double deal = 0;
  for (unsigned s = 0; s < players && s < walk.mean.size(); ++s) deal += per_walk + node * walk.mean[s];
  w.deal = static_cast<std::uint64_t>(std::ceil(deal));
  return w;
}

namespace {

std::string_view grain_name(const Grain& grain) {
  switch (grain.kind) {
    case Grain::Kind::kCoarse: return "coarse";
    case Grain::Kind::kFine: return "fine";
    case Grain::Kind::kEquity: return "equity";
    case Grain::Kind::kGraded: break;
  }
  return "graded";
}

}  // namespace

Status check_walks(unsigned players, std::uint32_t boards, std::uint32_t deals, const Grain& grain,
                   const WalkNodes& walk, std::uint64_t table_bytes) {
  const IterationWeights w = iteration_weights(players, grain, walk, table_bytes);
  // Up to about 2^100: the sum is taken in 128 bits.
  const Wide board = Wide{w.board} + Wide{deals} * Wide{w.deal};
  const Wide units = Wide{boards} * board;
  if (units > kMostIterationUnits)
    return fail("One iteration of this solve would take as long as " + grouped(units) +
                " steps of a heads-up walk: " + grouped(boards) + " boards × (" + grouped(w.board) +
                " for a board's buckets in the \"" + std::string(grain_name(grain)) + "\" grain + " +
                grouped(deals) + " deals × " + grouped(w.deal) + " for the " + grouped(players) +
                " players' walks of a deal through this betting tree); at most " + grouped(kMostIterationUnits) +
                " are allowed, because an iteration cannot be stopped once it has started. Lower \"boards\" or "
                "\"deals\", or use fewer bet and raise sizes or a lower raise cap.");
  const Wide busiest = busiest_share(boards);
  const Wide core_units = busiest * board;
  if (core_units <= kMostCoreUnits) return ok();
  return fail("One core would work on one iteration of this solve for as long as " + grouped(core_units) +
              " steps of a heads-up walk: " + grouped(boards) + (boards == 1 ? " board shares " : " boards share ") + grouped(kIterationCores) +
              " cores, " + grouped(busiest) + " to the busiest, each " + grouped(w.board) +
              " for its buckets in the \"" + std::string(grain_name(grain)) + "\" grain + " + grouped(deals) +
              " deals × " + grouped(w.deal) + " for the " + grouped(players) +
              " players' walks of a deal through this betting tree; at most " + grouped(kMostCoreUnits) +
              " are allowed on one core, because an iteration cannot be stopped once it has started and a "
              "board's deals run one after another. Lower \"deals\", or use a multiple of " +
              grouped(kIterationCores) + " \"boards\", fewer bet and raise sizes or a lower raise cap.");
}

std::uint64_t three_way_walk_weight(unsigned players, const WalkNodes& walk, std::uint64_t walk_bytes) {
  // A walk deals a hand to each seat from its range (draws until the hands
  // hold no card twice, and table lookups: about 25 steps) and visits its
  // nodes; the walking seat turns with each walk, so an average walk visits
  // the seats' mean.
  const double node = walk_node_weight(3, walk_bytes);
  double visited = 0;
  for (unsigned s = 0; s < players && s < walk.mean.size(); ++s) visited += walk.mean[s];
  return static_cast<std::uint64_t>(std::ceil(25 + node * visited / std::max(1u, players)));
}

Status check_three_way_walks(unsigned players, std::uint32_t batches, std::uint32_t walks, const WalkNodes& walk,
                             std::uint64_t walk_bytes) {
  const std::uint64_t weight = three_way_walk_weight(players, walk, walk_bytes);
  const Wide units = Wide{batches} * Wide{walks} * Wide{weight};
  if (units > kMostIterationUnits)
    return fail("One iteration of this solve would take as long as " + grouped(units) +
                " steps of a heads-up walk: " + grouped(batches) + " batches × " + grouped(walks) + " walks × " +
                grouped(weight) + " for a walk through this betting tree; at most " + grouped(kMostIterationUnits) +
                " are allowed, because an iteration cannot be stopped once it has started. Lower \"batches\" or "
                "\"walks\", or use fewer bet and raise sizes or a lower raise cap.");
  const Wide busiest = busiest_share(batches);
  const Wide core_units = busiest * Wide{walks} * Wide{weight};
  if (core_units <= kMostCoreUnits) return ok();
  return fail("One core would work on one iteration of this solve for as long as " + grouped(core_units) +
              " steps of a heads-up walk: " + grouped(batches) + (batches == 1 ? " batch shares " : " batches share ") + grouped(kIterationCores) +
              " cores, " + grouped(busiest) + " to the busiest, each " + grouped(walks) + " walks × " +
              grouped(weight) + " for a walk through this betting tree; at most " + grouped(kMostCoreUnits) +
              " are allowed on one core, because an iteration cannot be stopped once it has started and a "
              "batch's walks run one after another. Lower \"walks\", or use a multiple of " +
              grouped(kIterationCores) + " \"batches\", fewer bet and raise sizes or a lower raise cap.");
}

Status read(const json::Value& v, Sizes& out) {
  Sizes s;
  if (v.kind == json::Kind::array) {
    Result<std::span<const json::Value>> items = json::as_array_of(v, 2);
    if (v.items.size() > 0)
      if (Status st = json::read(v.items[0], s.bet); !st) return st;
    if (v.items.size() > 1)
      if (Status st = json::read(v.items[1], s.raise); !st) return st;
    if (!items) return fail(items.error());
    out = std::move(s);
    return ok();
  }
  Status st = json::read_object(v, "struct Sizes", {"bet", "raise"}, {"bet", "raise"},
                                [&](std::string_view key, const json::Value& x) -> Status {
                                  return key == "bet" ? json::read(x, s.bet) : json::read(x, s.raise);
                                });
  if (!st) return st;
  out = std::move(s);
  return ok();
}

namespace {

constexpr std::string_view kPostflopFields[] = {"enabled",  "bet",         "raise",   "maxRaises",
                                                "allinThreshold", "grain", "flopTable", "multiwayCap",
                                                "streets",  "multiway",    "multiwayNoCall"};

Status read_postflop_field(std::string_view key, const json::Value& x, PostflopConfig& c) {
  if (key == "enabled") return json::read(x, c.enabled);
  if (key == "bet") return json::read(x, c.bet);
  if (key == "raise") return json::read(x, c.raise);
  if (key == "maxRaises") return json::read(x, c.max_raises);
  if (key == "allinThreshold") return json::read(x, c.allin_threshold);
  if (key == "grain") return read(x, c.grain);
  if (key == "flopTable") return json::read(x, c.flop_table);
  if (key == "multiwayCap") return json::read(x, c.multiway_cap);
  if (key == "streets") return json::read(x, c.streets);
  if (key == "multiway") return json::read(x, c.multiway);
  return json::read(x, c.multiway_no_call);
}

}  // namespace

Status read(const json::Value& v, PostflopConfig& out) {
  PostflopConfig c;
  if (v.kind == json::Kind::array) {
    if (v.items.size() > std::size(kPostflopFields))
      return json::invalid_length(v, "struct PostflopConfig with 11 elements");
    for (std::size_t i = 0; i < v.items.size(); ++i)
      if (Status st = read_postflop_field(kPostflopFields[i], v.items[i], c); !st) return st;
    out = std::move(c);
    return ok();
  }
  Status st = json::read_object(
      v, "struct PostflopConfig",
      {"enabled", "bet", "raise", "maxRaises", "allinThreshold", "grain", "flopTable", "multiwayCap", "streets",
       "multiway", "multiwayNoCall"},
      {}, [&](std::string_view key, const json::Value& x) { return read_postflop_field(key, x, c); });
  if (!st) return st;
  out = std::move(c);
  return ok();
}

void write_json(json::Writer& w, const Sizes& s) {
  w.begin_object();
  w.key("bet");
  write_sizes(w, s.bet);
  w.key("raise");
  write_sizes(w, s.raise);
  w.end_object();
}

void write_json(json::Writer& w, const PostflopConfig& c) {
  w.begin_object();
  w.key("enabled");
  w.boolean(c.enabled);
  w.key("bet");
  write_sizes(w, c.bet);
  w.key("raise");
  write_sizes(w, c.raise);
  w.key("maxRaises");
  w.u64(c.max_raises);
  w.key("allinThreshold");
  w.f64(c.allin_threshold);
  w.key("grain");
  write_json(w, c.grain);
  w.key("flopTable");
  if (c.flop_table) w.string(*c.flop_table); else w.null();
  w.key("multiwayCap");
  if (c.multiway_cap) w.u64(*c.multiway_cap); else w.null();
  w.key("streets");
  w.begin_array();
  for (const Sizes& s : c.streets) write_json(w, s);
  w.end_array();
  w.key("multiway");
  if (c.multiway) write_json(w, *c.multiway); else w.null();
  if (c.multiway_no_call) {
    w.key("multiwayNoCall");
    w.boolean(true);
  }
  w.end_object();
}

std::string format_big_blinds(std::int64_t hundredths) {
  const double x = static_cast<double>(hundredths) / 100.0;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  PLO_CHECK(r.ec == std::errc{});
  return std::string(buf, r.ptr);
}

std::string label(int kind, std::int32_t total, std::int32_t ante) {
  switch (kind) {
    case 1: return "Check";
    case 2: return "Call";
    case 3: return "Raise " + format_big_blinds(std::int64_t{total} - ante);
    default: return "Fold";
  }
}

}  // namespace plo::preflop
