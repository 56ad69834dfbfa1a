/*
 * Converts the multi-player solver's settings to and from JSON. The betting-tree settings share
 * one flat object with the solver's own, so reading takes two passes over the same value, and
 * writing places the tree's fields right after the player count.
 */
#include "preflop/multi/config.h"

namespace plo::preflop::multi {

Status read(const json::Value& v, MultiConfig& out) {
  // Everything is read into a local copy, so an error in either pass leaves the caller's record
  // untouched.
  MultiConfig c;
  Status st = json::read_object(
      v, "struct MultiConfig",
      {"players", "openLimp", "rake", "postflop", "boards", "deals", "precision", "chainDeals", "seed"}, {"players"},
      [&](std::string_view key, const json::Value& x) -> Status {
        if (key == "players") return json::read(x, c.players);
        if (key == "openLimp") return json::read(x, c.open_limp);
        if (key == "rake") return read(x, c.rake);
        if (key == "postflop") return read(x, c.postflop);
        if (key == "boards") return json::read(x, c.boards);
        if (key == "deals") return json::read(x, c.deals);
        if (key == "precision") return read(x, c.precision);
        if (key == "chainDeals") return json::read(x, c.chain_deals);
        // The last listed key, seed, has no test of its own. A key added to the list needs a
        // branch above, or its value would land in the seed.
        return json::read(x, c.seed);
      });
  if (!st) return st;
  if (Status tree = read_tree_config(v, c.tree); !tree) return tree;
  out = std::move(c);
  return ok();
}

void write_json(json::Writer& w, const MultiConfig& c, Floats floats) {
  w.begin_object();
  w.key("players");
  w.u64(c.players);
  write_tree_fields(w, c.tree);
  w.key("openLimp");
  w.boolean(c.open_limp);
  w.key("rake");
  write_json(w, c.rake, floats);
  w.key("postflop");
  write_json(w, c.postflop);
  w.key("boards");
  w.u64(c.boards);
  w.key("deals");
  w.u64(c.deals);
  w.key("precision");
  write_json(w, c.precision);
  w.key("chainDeals");
  w.boolean(c.chain_deals);
  w.key("seed");
  w.u64(c.seed);
  w.end_object();
}

std::string value_json(const MultiConfig& config) {
  return value_json_of([&](json::Writer& w) { write_json(w, config, Floats::widened); });
}

}  // namespace plo::preflop::multi
