#pragma once
// The three-way flop spot as data: seats, flop, pot and stacks, one range per
// seat, postflop betting, rake, strength levels of the turn and river groups,
// table precision and the sampling budget. Values are checked by the build,
// the readers check only JSON types.

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "preflop/sampled/config.h"

namespace plo::preflop::threeway {

struct PostGrades {
  std::uint8_t turn = 28;   // the build accepts 2..28
  std::uint8_t river = 60;  // the build accepts 2..127
  bool every_river = false;
  bool operator==(const PostGrades&) const = default;
};

struct ThreeWayConfig {
  std::uint8_t players = 0;
  std::string board;
  std::int32_t pot = 0;    // hundredths of a big blind
  std::int32_t stack = 0;  // every seat's stack behind, hundredths of a big blind
  std::vector<std::string> ranges;
  PostflopConfig postflop;
  Rake rake;
  PostGrades grades;
  Precision precision = Precision::half;
  std::uint32_t batches = 192;
  std::uint32_t walks = 256;
  std::uint64_t seed = 0;

  bool operator==(const ThreeWayConfig&) const = default;
  // The JSON value form (see `serialize` below).
  std::string serialize() const;
};

// What a lock plays at a flop decision.
struct LockPlay {
  enum class Kind : std::uint8_t { now, action, shares };
  Kind kind = Kind::now;
  std::uint64_t action = 0;
  std::vector<double> shares;
  bool operator==(const LockPlay&) const = default;
};

// Object (any key order, unknown keys skipped) or array in declaration order
// (at least the five required values).
Status read(const json::Value& v, ThreeWayConfig& out);
Status read(const json::Value& v, PostGrades& out);
Status read(const json::Value& v, LockPlay& out);
Result<ThreeWayConfig> read_three_way_config(std::string_view text);
// Every key the readers of `ThreeWayConfig` look for, at any depth, enum
// variant names included.
std::span<const std::string_view> three_way_config_json_keys();

// Compact form, keys in declaration order.
void write_json(json::Writer& w, const PostGrades& grades);
void write_json(json::Writer& w, const ThreeWayConfig& config, Floats floats = Floats::shortest);
// The JSON value form: keys in byte order, single-precision numbers widened.
std::string serialize(const ThreeWayConfig& config);

}  // namespace plo::preflop::threeway
