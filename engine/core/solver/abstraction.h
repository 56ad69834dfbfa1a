#pragma once
// Hand and board abstraction of large flop spots: its configuration record.

#include <cstdint>

#include "core/json.h"
#include "core/result.h"

namespace plo {

// How coarsely turn and river cards are grouped into board classes.
enum class Texture : std::uint8_t { none = 0, small = 1, medium = 2, large = 3, perfect = 4 };

struct AbstractionConfig {
  std::uint32_t buckets = 30;  // strength buckets on turn and river; 0 keeps one row per hand
  Texture texture = Texture::medium;
  std::uint32_t boards = 24;  // sampled turn and river deals per iteration
  std::uint64_t seed = 0;
  bool turn_exact = false;  // turn decisions keep one row per hand
};

// Object form (any of the five keys, defaults for the rest), array form (up to
// five values in record order) or null handled by the caller's optional.
Status read(const json::Value& v, AbstractionConfig& out);
Status read(const json::Value& v, Texture& out);

void write_json(json::Writer& w, const AbstractionConfig& config);
const char* texture_name(Texture t);

// The two bounds the abstraction checks before anything is built.
Status validate(const AbstractionConfig& config);

}  // namespace plo
