/*
 * Turns JSON text into a SpotConfig and back, checks the numbers, and converts them to the integer
 * units the tree and memory budget use. Text goes from read_spot_config through the JSON parser to
 * the SpotConfig reader, whose array and object forms both end in read_field. Reading settles only
 * structure and types, so a caller still has to run validate_numbers before relying on ranges.
 * That check and tree_config share to_hundredths, so the total is bounded on the same rounded
 * amounts the tree receives.
 */
#include "core/spot_config.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace plo {

namespace {

// The order is the element order of the array form and must match the cases of read_field. Moving
// a name without its case would store values in the wrong field.
constexpr std::string_view kFieldNames[13] = {
    "board",          "pot",                 "stack",   "bigBlind", "ranges",
    "sizes",          "maxRaises",           "allinThreshold",      "riverAllinThreshold",
    "rakePct",        "rakeCap",             "maxMemoryMb",         "abstraction"};

// Pot plus both stacks, in hundredths, stay below this so that every sum the
// solver forms of them (pots, commitments, payoffs) is far from i32 overflow.
constexpr std::int64_t kMaxTotalHundredths = 1'000'000'000;

// The default case takes index 12 and anything above it, so callers must keep the index below 13.
Status read_field(const json::Value& v, std::size_t index, SpotConfig& c) {
  switch (index) {
    case 0: return json::read(v, c.board);
    case 1: return json::read(v, c.pot);
    case 2: return json::read(v, c.stack);
    case 3: return json::read(v, c.big_blind);
    case 4: return json::read(v, c.ranges);
    case 5: return json::read(v, c.sizes);
    case 6: return json::read(v, c.max_raises);
    case 7: return json::read(v, c.allin_threshold);
    case 8: return json::read(v, c.river_allin_threshold);
    case 9: return json::read(v, c.rake_pct);
    case 10: return json::read(v, c.rake_cap);
    case 11: return json::read(v, c.max_memory_mb);
    default: return json::read(v, c.abstraction);
  }
}

// NaN fails the first comparison and infinity the second test.
bool positive_finite(double x) { return x > 0 && std::isfinite(x); }

}  // namespace

// The array form holds up to two lists, bet first; [[50]] sets bet to {50} and leaves raise empty.
// The lists are filled in a local, so a failed read leaves the caller's value untouched.
Status read(const json::Value& v, StreetSizes& out) {
  StreetSizes sizes;
  if (v.kind == json::Kind::array) {
    if (v.items.size() > 2) return json::invalid_length(v, "fewer elements in array");
    if (v.items.size() > 0)
      if (Status st = json::read(v.items[0], sizes.bet); !st) return st;
    if (v.items.size() > 1)
      if (Status st = json::read(v.items[1], sizes.raise); !st) return st;
    out = std::move(sizes);
    return ok();
  }
  Status st = json::read_object(v, "struct StreetSizes", {"bet", "raise"}, {},
                                [&](std::string_view key, const json::Value& value) {
                                  // Every key other than "bet" lands in raise, so a third key in
                                  // the list above would need its own branch here.
                                  return json::read(value, key == "bet" ? sizes.bet : sizes.raise);
                                });
  if (!st) return st;
  out = std::move(sizes);
  return ok();
}

Status read(const json::Value& v, SpotConfig& out) {
  SpotConfig c;
  if (v.kind == json::Kind::array) {
    // The first five fields have no default in the array form.
    for (std::size_t i = 0; i < v.items.size() && i < 13; ++i)
      if (Status st = read_field(v.items[i], i, c); !st) return st;
    // Between 5 and 12 elements are fine: the fields not given keep the defaults of SpotConfig,
    // such as 4 for max_raises.
    if (v.items.size() < 5) return json::invalid_length(v, "struct SpotConfig with 13 elements");
    if (v.items.size() > 13) return json::invalid_length(v, "fewer elements in array");
    out = std::move(c);
    return ok();
  }
  Status st = json::read_object(
      v, "struct SpotConfig",
      {kFieldNames[0], kFieldNames[1], kFieldNames[2], kFieldNames[3], kFieldNames[4],
       kFieldNames[5], kFieldNames[6], kFieldNames[7], kFieldNames[8], kFieldNames[9],
       kFieldNames[10], kFieldNames[11], kFieldNames[12]},
      {"board", "pot", "stack", "ranges"},
      [&](std::string_view key, const json::Value& value) -> Status {
        // The search has no end check, so it relies on the key being one of the names listed
        // above; "stack" stops it at 2.
        std::size_t i = 0;
        while (kFieldNames[i] != key) ++i;
        return read_field(value, i, c);
      });
  if (!st) return st;
  out = std::move(c);
  return ok();
}

std::span<const std::string_view> spot_config_json_keys() {
  // Built once, on the first call, and not changed afterwards, so the returned span stays valid
  // for the rest of the program.
  static const std::vector<std::string_view> keys = [] {
    std::vector<std::string_view> k(std::begin(kFieldNames), std::end(kFieldNames));
    // These belong to the nested StreetSizes records. Left out, their values would be skipped by
    // the parser before the reader could see them.
    k.push_back("bet");
    k.push_back("raise");
    for (const std::string_view a : abstraction_json_keys()) k.push_back(a);
    return k;
  }();
  return keys;
}

Result<SpotConfig> read_spot_config(std::string_view text) {
  // Values under keys no reader looks for are checked and skipped unbuilt.
  auto doc = json::parse(text, spot_config_json_keys());
  if (!doc) return fail(doc.error());
  SpotConfig config;
  if (Status st = read(*doc, config); !st) return fail(st.error());
  return config;
}

void write_json(json::Writer& w, const SpotConfig& c) {
  auto sizes_list = [&](const std::vector<double>& list) {
    w.begin_array();
    for (double x : list) w.f64(x);
    w.end_array();
  };
  // Keys in increasing byte order of their names; readers take them by name.
  w.begin_object();
  w.key("abstraction");
  // An unset optional is written as null rather than dropped, which keeps every key present.
  if (c.abstraction) write_json(w, *c.abstraction);
  else w.null();
  w.key("allinThreshold");
  w.f64(c.allin_threshold);
  w.key("bigBlind");
  w.f64(c.big_blind);
  w.key("board");
  w.string(c.board);
  w.key("maxMemoryMb");
  w.f64(c.max_memory_mb);
  w.key("maxRaises");
  w.u64(c.max_raises);
  w.key("pot");
  w.f64(c.pot);
  w.key("rakeCap");
  w.f64(c.rake_cap);
  w.key("rakePct");
  w.f64(c.rake_pct);
  w.key("ranges");
  w.begin_array();
  w.string(c.ranges[0]);
  w.string(c.ranges[1]);
  w.end_array();
  w.key("riverAllinThreshold");
  if (c.river_allin_threshold) w.f64(*c.river_allin_threshold);
  else w.null();
  w.key("sizes");
  w.begin_array();
  for (const auto& player : c.sizes) {
    w.begin_array();
    for (const StreetSizes& street : player) {
      w.begin_object();
      w.key("bet");
      sizes_list(street.bet);
      w.key("raise");
      sizes_list(street.raise);
      w.end_object();
    }
    w.end_array();
  }
  w.end_array();
  w.key("stack");
  w.f64(c.stack);
  w.end_object();
}

// The range tests on doubles are written as negated conditions so that NaN, which fails every
// comparison, is refused too.
Status validate_numbers(const SpotConfig& c) {
  if (!positive_finite(c.pot)) return fail("The pot must be greater than zero.");
  if (!(std::isfinite(c.stack) && c.stack >= 0)) return fail("The stack cannot be negative.");
  if (!(c.rake_pct >= 0 && c.rake_pct <= 100 && std::isfinite(c.rake_cap) && c.rake_cap >= 0))
    return fail("Rake must be between 0 and 100 percent, and the cap cannot be negative.");
  if (!positive_finite(c.big_blind)) return fail("The big blind must be greater than zero.");
  if (c.max_raises < 1 || c.max_raises > 8)
    return fail("Bets and raises per street must be between 1 and 8.");
  // An unset river threshold counts as 0, which lies within the bounds.
  const double river = c.river_allin_threshold.value_or(0.0);
  for (double t : {c.allin_threshold, river})
    if (!(t >= 0 && t <= 10))
      return fail("The all-in threshold must be between 0 and 1000 percent of the pot.");
  for (const auto& player : c.sizes)
    for (const StreetSizes& street : player)
      for (const auto* list : {&street.bet, &street.raise})
        for (double size : *list)
          if (!positive_finite(size)) return fail("Bet sizes must be positive percentages of the pot.");
  // The sum is formed in 64 bits because saturated amounts would overflow 32. A pot of 100 and
  // stacks of 4,999,950 give 10,000 + 2 x 499,995,000 = 1,000,000,000, which is just refused.
  const std::int64_t total = std::int64_t{to_hundredths(c.pot)} + 2 * std::int64_t{to_hundredths(c.stack)};
  if (total >= kMaxTotalHundredths)
    return fail("The pot and both stacks together must stay below 10,000,000 chips.");
  return ok();
}

std::int32_t to_hundredths(double chips) {
  const double h = std::round(chips * 100.0);  // halves away from zero
  // NaN has to go first: it would pass both limit tests below and reach the cast, which is
  // undefined for it. For ordinary input, 0.125 chips becomes 12.5 and then 13.
  if (std::isnan(h)) return 0;
  if (h <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (h >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(h);
}

TreeConfig tree_config(const SpotConfig& c, std::size_t board_cards) {
  TreeConfig t;
  // Three, four and five cards give streets 0, 1 and 2; the subtraction needs at least three.
  t.street = static_cast<std::uint8_t>(board_cards - 3);
  t.pot = to_hundredths(c.pot);
  t.stack = to_hundredths(c.stack);
  // A positive blind under half a hundredth rounds to 0, so it is lifted to 1.
  t.big_blind = std::max<std::int32_t>(to_hundredths(c.big_blind), 1);
  t.sizes = c.sizes;
  t.raise_cap = c.max_raises;
  t.allin_threshold = c.allin_threshold;
  t.river_allin_threshold = c.river_allin_threshold.value_or(0.0);
  t.node_cap = 200'000;
  return t;
}

std::uint64_t budget_bytes(const SpotConfig& c) {
  const double bytes = c.max_memory_mb * 1048576.0;
  // The negated test also sends NaN to 0.
  if (!(bytes > 0)) return 0;
  // As a double this literal is 2^64, so every value that passes on fits the cast. The default of
  // 3000 gives 3,145,728,000 bytes.
  if (bytes >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

}  // namespace plo
