#pragma once
// The postflop configuration of the preflop and three-way solvers, the size
// check every solver runs before building a tree, and the action labels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "preflop/buckets.h"
#include "preflop/walk_cost.h"
#include "preflop/tree.h"

namespace plo::preflop {

struct Sizes {
  std::vector<double> bet;
  std::vector<double> raise;
  bool operator==(const Sizes&) const = default;
};

struct PostflopConfig {
  bool enabled = true;
  std::vector<double> bet{100.0};
  std::vector<double> raise{100.0};
  std::uint8_t max_raises = 4;
  double allin_threshold = 0.15;
  Grain grain;
  std::optional<std::string> flop_table;
  std::optional<std::uint8_t> multiway_cap;
  std::vector<Sizes> streets;  // flop, turn, river
  std::optional<Sizes> multiway;
  bool multiway_no_call = false;

  bool operator==(const PostflopConfig&) const = default;

  // Every bet and raise list non-empty with sizes in (0, 100].
  static Status check_sizes(const PostflopConfig& config);
};

Status read(const json::Value& v, Sizes& out);
Status read(const json::Value& v, PostflopConfig& out);
void write_json(json::Writer& w, const Sizes& sizes);
// The object only; the enclosing record writes the key "postflop" before it.
void write_json(json::Writer& w, const PostflopConfig& config);

// An amount in hundredths of a big blind as big blinds: the shortest decimal
// that reads back to the same f64, no exponent, no trailing ".0".
std::string format_big_blinds(std::int64_t hundredths);

// "Fold", "Check", "Call" or "Raise <(total - ante) / 100>"; any other kind
// reads "Fold".
std::string label(int kind, std::int32_t total, std::int32_t ante);

// ---- Solver configurations -------------------------------------------------

// Storage width of the regret and strategy-sum tables, in this fixed order.
enum class Precision : std::uint8_t { full = 0, half_regrets = 1, half = 2, compact = 3 };

// Its JSON name: "full", "halfRegrets", "half", "compact".
std::string_view precision_name(Precision p);
// Byte widths of the regret and strategy-sum cells.
int regret_width(Precision p);
int sum_width(Precision p);

struct Rake {
  float percent = 0;  // share of the pot, per cent
  float cap = 0;      // big blinds; 0 = no cap
  bool operator==(const Rake&) const = default;
};

struct Settling {
  double change = 0;  // reach-weighted strategy change between two marks
  std::uint32_t iteration = 0;  // the newer mark
  std::uint32_t since = 0;      // the older mark
  bool operator==(const Settling&) const = default;
};

struct NegativeDiscount {
  std::uint32_t every = 0;
  float factor = 0;
  bool operator==(const NegativeDiscount&) const = default;
};

struct SampledConfig {
  TreeConfig tree;
  PostflopConfig postflop;
  std::uint32_t boards = 360;
  std::uint32_t deals = 4000;
  bool prune = false;
  bool prune_preflop = false;
  bool control_variate = false;
  Precision precision = Precision::half;
  std::optional<float> regret_floor;
  std::optional<NegativeDiscount> negative_discount;
  std::optional<float> average_power;
  std::optional<float> baseline;
  bool fresh_deals = true;
  bool chain_deals = true;
  Rake rake;
  bool postflop_average = false;
  std::uint64_t seed = 0;

  bool operator==(const SampledConfig&) const = default;
};

// Readers. Single-precision keys refuse a number beyond the f32 range
// (it would become infinite, be written null and never read back), naming the key.
Status read(const json::Value& v, Precision& out);
Status read(const json::Value& v, Rake& out);
Status read(const json::Value& v, Settling& out);
Status read(const json::Value& v, SampledConfig& out);
// `null` is none, as wherever a settling is optional.
Status read(const json::Value& v, std::optional<Settling>& out);

// Every key the readers of `SampledConfig` and `MultiConfig` look for, at
// any depth, enum variant names included: a spot payload is parsed building
// only these, and the values of other keys are checked and skipped.
std::span<const std::string_view> preflop_config_json_keys();

// How single-precision numbers are written: shortest f32 text (compact
// headers), or widened to f64 first (JSON values of the answers).
enum class Floats : std::uint8_t { shortest, widened };

// Compact writers, keys in declaration order. The record writers write a
// whole object; `rake` and `precision` a value after its key.
void write_json(json::Writer& w, Precision p);
void write_json(json::Writer& w, const Rake& rake, Floats floats = Floats::shortest);
void write_json(json::Writer& w, const std::optional<Settling>& settling);
void write_json(json::Writer& w, const SampledConfig& config, Floats floats = Floats::shortest);
void write_f32(json::Writer& w, float x, Floats floats);
void write_f32(json::Writer& w, const std::optional<float>& x, Floats floats);

// The JSON value form: every object's keys in byte order of their names,
// single-precision numbers widened (a percent of 0.1 prints 0.10000000149011612).
void write_sorted(json::Writer& w, const json::Value& v);
std::string value_json(const SampledConfig& config);
std::string value_json(const Rake& rake);
std::string value_json(const std::optional<Settling>& settling);

// One iteration is never cut short: the slice's time budget and a stop are
// only looked at between iterations, since an iteration left half done would
// change the solve. What it costs is counted in steps of a heads-up walk
// (one node a walk visits, about 0.1 µs of one core): each board
// costs its buckets (`board`), whatever its deals, and each deal costs the
// walks of its seats through the betting tree (`deal`): per walk a dealing
// share and the nodes the walk visits, each weighted by how much of the
// tables' memory a visit misses in the caches. The relative times were
// measured on 8 cores (docs/benchmarks.md). The preflop solvers and the
// three-way solver refuse an iteration that costs more than
// kMostIterationUnits (a few seconds on 8 idle cores, about three times the
// default heads-up iteration), so that no request runs for long beyond its
// slice.
struct IterationWeights {
  std::uint64_t board = 0;
  std::uint64_t deal = 0;
};
// `walk` is what one walk from the root visits, by seat; `table_bytes` what
// a walk reads and writes (the tables and the walk's own nodes).
IterationWeights iteration_weights(unsigned players, const Grain& grain, const WalkNodes& walk,
                                   std::uint64_t table_bytes);
inline constexpr std::uint64_t kMostIterationUnits = 600'000'000;
// The three-way flop solver's iteration: `batches` x `walks` walks from the
// flop, the seats taking turns, each dealt from the ranges; counted in the
// same steps and refused past the same limit.
std::uint64_t three_way_walk_weight(unsigned players, const WalkNodes& walk, std::uint64_t walk_bytes);
Status check_three_way_walks(unsigned players, std::uint32_t batches, std::uint32_t walks, const WalkNodes& walk,
                             std::uint64_t walk_bytes);
// What one node a walk visits costs, in those steps, by the seats at the
// table and the bytes a walk reads and writes.
double walk_node_weight(unsigned players, std::uint64_t walk_bytes);
// The refusal of a solve whose iteration would cost more than that.
Status check_walks(unsigned players, std::uint32_t boards, std::uint32_t deals, const Grain& grain,
                   const WalkNodes& walk, std::uint64_t table_bytes);

// For the readers of both solver configurations.
Status read_finite(const json::Value& v, float& out, std::string_view key);
Status read_finite(const json::Value& v, std::optional<float>& out, std::string_view key);
// Re-reads compact text written by this program's writers into its value form.
std::string sorted_json(const std::string& compact);
// The value form of what `write(json::Writer&)` writes.
template <class Write>
std::string value_json_of(Write&& write) {
  std::string compact;
  json::Writer w(compact);
  write(w);
  return sorted_json(compact);
}

}  // namespace plo::preflop
