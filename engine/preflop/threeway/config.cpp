/*
 * Turns JSON text into a three-way spot and writes a spot back as JSON. Reading has two stages:
 * the text is parsed into a value tree with the help of a list of wanted keys, then the read
 * overloads walk that tree. Each overload here fills a local object and hands it over only at the
 * end, so a failed read leaves the caller's object as it was. The object and array forms of the
 * spot share one field reader, and the writer keeps the same field order.
 */
#include "preflop/threeway/config.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace plo::preflop::threeway {

namespace {

// The order matters: element i of the array form is read as kKeys[i], so moving a name here
// changes what existing arrays mean.
constexpr std::array<std::string_view, 12> kKeys{"players", "board", "pot",       "stack",   "ranges", "postflop",
                                                  "rake",    "grades", "precision", "batches", "walks",  "seed"};

// The last return takes whatever key is left as the seed, so callers may pass only names from
// kKeys, and a new key needs its own test above it.
Status read_field(ThreeWayConfig& c, std::string_view key, const json::Value& x) {
  if (key == "players") return json::read(x, c.players);
  if (key == "board") return json::read(x, c.board);
  if (key == "pot") return json::read(x, c.pot);
  if (key == "stack") return json::read(x, c.stack);
  if (key == "ranges") return json::read(x, c.ranges);
  if (key == "postflop") return read(x, c.postflop);
  if (key == "rake") return read(x, c.rake);
  if (key == "grades") return read(x, c.grades);
  if (key == "precision") return read(x, c.precision);
  if (key == "batches") return json::read(x, c.batches);
  if (key == "walks") return json::read(x, c.walks);
  return json::read(x, c.seed);
}

Failure unknown_play(std::string_view name, json::Position at) {
  return json::unknown_variant(name, {"now", "action", "shares"}, at);
}

}  // namespace

Status read(const json::Value& v, PostGrades& out) {
  PostGrades g;
  if (v.kind == json::Kind::array) {
    constexpr std::string_view expected = "struct PostGrades with 3 elements";
    // A two-element array is enough: [20, 40] sets turn and river and leaves every_river at its
    // default of false.
    if (v.items.size() < 2 || v.items.size() > 3) return json::invalid_length(v, expected);
    if (Status st = json::read(v.items[0], g.turn); !st) return st;
    if (Status st = json::read(v.items[1], g.river); !st) return st;
    if (v.items.size() > 2)
      if (Status st = json::read(v.items[2], g.every_river); !st) return st;
  } else {
    Status st = json::read_object(v, "struct PostGrades", {"turn", "river", "everyRiver"}, {"turn", "river"},
                                  [&](std::string_view key, const json::Value& x) -> Status {
                                    if (key == "turn") return json::read(x, g.turn);
                                    if (key == "river") return json::read(x, g.river);
                                    return json::read(x, g.every_river);
                                  });
    if (!st) return st;
  }
  out = g;
  return ok();
}

Status read(const json::Value& v, ThreeWayConfig& out) {
  ThreeWayConfig c;
  if (v.kind == json::Kind::array) {
    constexpr std::string_view expected = "struct ThreeWayConfig with 12 elements";
    // Trailing values may be left out and keep their defaults. Five elements end at ranges, so
    // batches stays 192 and walks 256.
    if (v.items.size() < 5 || v.items.size() > kKeys.size()) return json::invalid_length(v, expected);
    for (std::size_t i = 0; i < v.items.size(); ++i)
      if (Status st = read_field(c, kKeys[i], v.items[i]); !st) return st;
  } else {
    Status st = json::read_object(
        v, "struct ThreeWayConfig",
        {"players", "board", "pot", "stack", "ranges", "postflop", "rake", "grades", "precision", "batches", "walks",
         "seed"},
        {"players", "board", "pot", "stack", "ranges"},
        [&](std::string_view key, const json::Value& x) { return read_field(c, key, x); });
    if (!st) return st;
  }
  out = std::move(c);
  return ok();
}

Status read(const json::Value& v, LockPlay& out) {
  LockPlay p;
  // A bare string can only name the variant without data. The untouched local p already has the
  // kind now.
  if (v.kind == json::Kind::string) {
    if (v.text == "now") {
      out = p;
      return ok();
    }
    // These names are known but need a value, so the error is a wrong type and not an unknown
    // variant.
    if (v.text == "action" || v.text == "shares") return json::invalid_type(v, "struct variant");
    return unknown_play(v.text, v.end);
  }
  if (v.kind != json::Kind::object) return json::invalid_type(v, "enum LockPlay");
  // Read as serde reads an enum written as a map: the first key names the
  // variant and its value is read; only then is a second key refused. The
  // same answer comes from a document that skipped the keys no reader looks
  // for (a skipped first key is no variant), and from the whole document.
  if (const json::Member* repeat = json::skipped_repeat(v)) return json::duplicate_field(*repeat);
  const std::size_t written = json::written_members(v);
  if (written == 0) return json::invalid_value(v, "map with a single key");
  const auto at = [](json::Position p) { return std::pair(p.line, p.column); };
  // A skipped key counts as the variant name only if it stands before the first kept member. The
  // empty test comes first so that front() is not called on an empty list; past this point a kept
  // member is expected to exist.
  if (const auto skipped = json::first_skipped(v);
      skipped && (v.members.empty() || at(skipped->end) < at(v.members.front().key_end)))
    return unknown_play(skipped->name, skipped->end);
  const json::Member& m = v.members.front();
  if (m.key == "now") {
    if (m.value.kind != json::Kind::null) return json::invalid_type(m.value, "unit variant");
    p.kind = LockPlay::Kind::now;
  } else if (m.key == "action") {
    p.kind = LockPlay::Kind::action;
    if (Status st = json::read(m.value, p.action); !st) return st;
  } else if (m.key == "shares") {
    p.kind = LockPlay::Kind::shares;
    if (Status st = json::read(m.value, p.shares); !st) return st;
  } else {
    return unknown_play(m.key, m.key_end);
  }
  // Checked after the first value has been read, so in {"action": "x", "now": null} the bad value
  // is reported and not the extra key.
  if (written > 1) return json::error_at("expected value", m.value.end);
  out = std::move(p);
  return ok();
}

std::span<const std::string_view> three_way_config_json_keys() {
  // Built once, on the first call, and shared afterwards. The list is flat and has no notion of
  // depth. A key that a reader looks for but that is absent here would be skipped by the parser
  // and never reach that reader, so new fields must be added here as well.
  static const std::vector<std::string_view> keys = [] {
    std::vector<std::string_view> k(kKeys.begin(), kKeys.end());
    // PostGrades; Rake, Precision and PostflopConfig are the preflop ones.
    for (std::string_view key : {"turn", "river", "everyRiver"}) k.push_back(key);
    const std::span<const std::string_view> preflop = preflop_config_json_keys();
    k.insert(k.end(), preflop.begin(), preflop.end());
    return k;
  }();
  return keys;
}

Result<ThreeWayConfig> read_three_way_config(std::string_view text) {
  // Values under keys no reader looks for are checked and skipped unbuilt.
  Result<json::Value> v = json::parse(text, three_way_config_json_keys());
  if (!v) return fail(v.error());
  ThreeWayConfig c;
  // Parse errors and type errors leave through the same error result; ranges of values are not
  // tested at either stage.
  if (Status st = read(*v, c); !st) return fail(st.error());
  return c;
}

void write_json(json::Writer& w, const PostGrades& g) {
  w.begin_object();
  w.key("turn");
  w.u64(g.turn);
  w.key("river");
  w.u64(g.river);
  w.key("everyRiver");
  w.boolean(g.every_river);
  w.end_object();
}

// Fields follow the order of kKeys, which also keeps the output in line with the array form. Of
// the nested writers only the one for rake takes the float style.
void write_json(json::Writer& w, const ThreeWayConfig& c, Floats floats) {
  w.begin_object();
  w.key("players");
  w.u64(c.players);
  w.key("board");
  w.string(c.board);
  w.key("pot");
  w.i64(c.pot);
  w.key("stack");
  w.i64(c.stack);
  w.key("ranges");
  w.begin_array();
  for (const std::string& r : c.ranges) w.string(r);
  w.end_array();
  w.key("postflop");
  write_json(w, c.postflop);
  w.key("rake");
  write_json(w, c.rake, floats);
  w.key("grades");
  write_json(w, c.grades);
  w.key("precision");
  write_json(w, c.precision);
  w.key("batches");
  w.u64(c.batches);
  w.key("walks");
  w.u64(c.walks);
  w.key("seed");
  w.u64(c.seed);
  w.end_object();
}

std::string serialize(const ThreeWayConfig& config) {
  return value_json_of([&](json::Writer& w) { write_json(w, config, Floats::widened); });
}

// The qualifier is needed: inside the member, a plain serialize would find the member itself,
// which takes no argument.
std::string ThreeWayConfig::serialize() const { return threeway::serialize(*this); }

}  // namespace plo::preflop::threeway
