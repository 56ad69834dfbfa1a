#pragma once
// The postflop configuration of the preflop and three-way solvers, the size
// check every solver runs before building a tree, and the action labels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "preflop/buckets.h"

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

}  // namespace plo::preflop
