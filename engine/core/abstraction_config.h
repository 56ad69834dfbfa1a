#pragma once
// The abstraction's part of a spot record: how many strength buckets, how
// coarse a board texture and how many sampled boards a large flop is solved
// with, read from and written to JSON. The spot record (spot_config.h) holds
// one; the solver's abstraction (solver/abstraction.h) builds from it.

#include <cstdint>
#include <span>
#include <string_view>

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
// Every key the two readers above look for, the textures' names included (a
// texture may be written as {"perfect": null}): what a record holding an
// abstraction keeps when it is parsed.
std::span<const std::string_view> abstraction_json_keys();

void write_json(json::Writer& w, const AbstractionConfig& config);
const char* texture_name(Texture t);

// The two bounds the abstraction checks before anything is built.
Status validate(const AbstractionConfig& config);

}  // namespace plo
