#pragma once
// The solver for three to six players: its configuration record.

#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "preflop/sampled/config.h"
#include "preflop/tree.h"

namespace plo::preflop::multi {

struct MultiConfig {
  std::uint8_t players = 0;  // required in JSON; its range is checked by the solver
  TreeConfig tree;
  bool open_limp = false;
  Rake rake;
  PostflopConfig postflop;
  std::uint32_t boards = 0;  // 0 chooses by the number of players
  std::uint32_t deals = 4000;
  Precision precision = Precision::half;
  bool chain_deals = true;
  std::uint64_t seed = 0;

  bool operator==(const MultiConfig&) const = default;
};

Status read(const json::Value& v, MultiConfig& out);
// The compact form, keys in declaration order.
void write_json(json::Writer& w, const MultiConfig& config, Floats floats = Floats::shortest);
// The JSON value form (keys in byte order, f32 widened).
std::string value_json(const MultiConfig& config);

}  // namespace plo::preflop::multi
