// JSON forms of the heads-up solver's configuration and its small records.
#include <algorithm>
#include <cmath>
#include <string>

#include "preflop/sampled/config.h"

namespace plo::preflop {
namespace {

// A name's index here is the numeric value of its Precision: precision_name indexes with the
// enumerator and read(Precision) casts the index back. Reordering the names would change the
// meaning of stored configurations. The same four names are repeated in the unknown_variant lists
// and in preflop_config_json_keys.
constexpr std::string_view kPrecisionNames[] = {"full", "halfRegrets", "half", "compact"};

// Takes null, which clears the setting, or a pair [every, factor]. The pair is collected in a
// local, so `out` keeps its old value when any step fails.
Status read_discount(const json::Value& v, std::optional<NegativeDiscount>& out) {
  if (v.kind == json::Kind::null) {
    out.reset();
    return ok();
  }
  constexpr std::string_view expected = "a tuple of size 2";
  if (v.kind != json::Kind::array) return json::invalid_type(v, expected);
  NegativeDiscount d;
  // Elements are read before the length is judged, so a bad first element is reported as such even
  // in an array of the wrong size. [5] reads cleanly and is then refused for its length; in [5,
  // 0.5, 1] the third element is not looked at before the same refusal.
  if (!v.items.empty())
    if (Status st = json::read(v.items[0], d.every); !st) return st;
  if (v.items.size() > 1)
    if (Status st = read_finite(v.items[1], d.factor, "negativeDiscount"); !st) return st;
  if (v.items.size() != 2) return json::invalid_length(v, expected);
  out = d;
  return ok();
}

// The key is written even when there is no value, which then appears as null; the optional
// read_finite turns that null back into an empty optional.
void write_optional_f32(json::Writer& w, std::string_view key, const std::optional<float>& x, Floats floats) {
  w.key(key);
  write_f32(w, x, floats);
}

}  // namespace

// The mask keeps the index within the four names whatever integer the enumerator holds: 3 stays 3,
// while 4 would wrap to 0.
std::string_view precision_name(Precision p) { return kPrecisionNames[static_cast<int>(p) & 3]; }
// The two widths differ for one setting: half_regrets gives 2 here but 4 in sum_width. With full
// both are 4, and with the remaining two both are 2.
int regret_width(Precision p) { return p == Precision::full ? 4 : 2; }
int sum_width(Precision p) { return p == Precision::full || p == Precision::half_regrets ? 4 : 2; }

Status read_finite(const json::Value& v, float& out, std::string_view key) {
  float x = 0;
  if (Status st = json::read(v, x); !st) return st;
  // A number can be valid JSON and still not fit a float: 1e39 is above the largest finite one,
  // about 3.4e38. Infinity is refused here so that it can't reach the configuration, and `out` is
  // assigned only after this test.
  if (!std::isfinite(x))
    return json::error_at("invalid value: `" + v.text + "` for `" + std::string(key) +
                              "`, expected a number within the single-precision range",
                          v.end);
  out = x;
  return ok();
}

// Null clears the optional; anything else goes through the plain overload, so the range check and
// its message are the same. The local keeps `out` unchanged on failure.
Status read_finite(const json::Value& v, std::optional<float>& out, std::string_view key) {
  if (v.kind == json::Kind::null) {
    out.reset();
    return ok();
  }
  float x = 0;
  if (Status st = read_finite(v, x, key); !st) return st;
  out = x;
  return ok();
}

// Accepts a name in two forms, a string such as "half" or an object with that name as its one key,
// {"half": null}. Names match exactly, including case.
Status read(const json::Value& v, Precision& out) {
  const json::Value* name = &v;
  if (v.kind == json::Kind::object) {
    // A repeated name is reported before the count is checked, so it gets the duplicate error and
    // not the one about a single key.
    if (const json::Member* repeat = json::skipped_repeat(v)) return json::duplicate_field(*repeat);
    if (json::written_members(v) != 1) return json::invalid_value(v, "map with a single key");
    if (v.members.empty()) {
      // A name no reader looks for was skipped unbuilt: {"huge": null}.
      const auto skipped = json::first_skipped(v);
      // One member was written and none was kept, so that member must be among the skipped ones.
      PLO_CHECK(skipped.has_value());
      return json::unknown_variant(skipped->name, {"full", "halfRegrets", "half", "compact"}, skipped->end);
    }
    // The name first, then its value: a skipped name's value was not built.
    const json::Member& m = v.members[0];
    for (int p = 0; p < 4; ++p)
      if (m.key == kPrecisionNames[p]) {
        // The name carries no data, so only null may follow it: {"half": null} is read, {"half":
        // 1} is a type error.
        if (m.value.kind != json::Kind::null) return json::invalid_type(m.value, "unit variant");
        out = static_cast<Precision>(p);
        return ok();
      }
    return json::unknown_variant(m.key, {"full", "halfRegrets", "half", "compact"}, m.key_end);
  }
  if (name->kind != json::Kind::string) return json::invalid_type(v, "enum Precision");
  for (int p = 0; p < 4; ++p)
    if (name->text == kPrecisionNames[p]) {
      out = static_cast<Precision>(p);
      return ok();
    }
  return json::unknown_variant(name->text, {"full", "halfRegrets", "half", "compact"}, name->end);
}

// Takes an object or a positional array [percent, cap]. The array may stop early: [] leaves both
// fields at Rake's defaults and [5] sets only percent.
Status read(const json::Value& v, Rake& out) {
  Rake r;
  if (v.kind == json::Kind::array) {
    // Short arrays are legal here, so only an excess is refused, and that happens before any
    // element is read.
    if (v.items.size() > 2) return json::invalid_length(v, "struct Rake with at most 2 elements");
    if (!v.items.empty())
      if (Status st = read_finite(v.items[0], r.percent, "percent"); !st) return st;
    if (v.items.size() > 1)
      if (Status st = read_finite(v.items[1], r.cap, "cap"); !st) return st;
  } else {
    Status st = json::read_object(v, "struct Rake", {"percent", "cap"}, {},
                                  [&](std::string_view key, const json::Value& x) -> Status {
                                    // Every key other than "percent" lands in cap, so a third name
                                    // added to the list above needs its own branch.
                                    return read_finite(x, key == "percent" ? r.percent : r.cap, key);
                                  });
    if (!st) return st;
  }
  out = r;
  return ok();
}

Status read(const json::Value& v, Settling& out) {
  Settling s;
  // Shared by the array and object forms, so both refuse a non-finite change with the same
  // message.
  const auto change = [&](const json::Value& x) -> Status {
    if (Status st = json::read(x, s.change); !st) return st;
    if (!std::isfinite(s.change))
      return json::error_at("invalid value: `" + x.text + "` for `change`, expected a finite number", x.end);
    return ok();
  };
  if (v.kind == json::Kind::array) {
    constexpr std::string_view expected = "struct Settling with 3 elements";
    if (!v.items.empty())
      if (Status st = change(v.items[0]); !st) return st;
    if (v.items.size() > 1)
      if (Status st = json::read(v.items[1], s.iteration); !st) return st;
    if (v.items.size() > 2)
      if (Status st = json::read(v.items[2], s.since); !st) return st;
    // Unlike Rake, the array must be complete. Elements come first, so [0.5, 10] has both values
    // read and is then refused for having two elements.
    if (v.items.size() != 3) return json::invalid_length(v, expected);
  } else {
    Status st = json::read_object(v, "struct Settling", {"change", "iteration", "since"},
                                  {"change", "iteration", "since"},
                                  [&](std::string_view key, const json::Value& x) -> Status {
                                    if (key == "change") return change(x);
                                    return json::read(x, key == "iteration" ? s.iteration : s.since);
                                  });
    if (!st) return st;
  }
  out = s;
  return ok();
}

Status read(const json::Value& v, std::optional<Settling>& out) {
  if (v.kind == json::Kind::null) {
    out.reset();
    return ok();
  }
  Settling s;
  if (Status st = read(v, s); !st) return st;
  out = s;
  return ok();
}

// Keep this in step with the readers: a key they look for belongs here too. The precision names
// are included because they can be object keys, as in {"half": null}.
std::span<const std::string_view> preflop_config_json_keys() {
  static constexpr std::string_view kKeys[] = {
      // SampledConfig, MultiConfig
      "postflop", "boards", "deals", "prune", "prunePreflop", "controlVariate", "precision", "regretFloor",
      "negativeDiscount", "averagePower", "baseline", "freshDeals", "chainDeals", "rake", "postflopAverage", "seed",
      "players", "openLimp",
      // TreeConfig and its CallRules
      "stack", "smallBlind", "bigBlind", "raises", "limp", "maxRaises", "allinThreshold", "levelRaises",
      "openLimpers", "calls", "ante", "coldCallers", "onlyOpenColdCalled", "smallBlindNoFlat", "noFoldStackShare",
      // Rake, Precision
      "percent", "cap", "full", "halfRegrets", "half", "compact",
      // PostflopConfig, Sizes
      "enabled", "bet", "raise", "grain", "flopTable", "multiwayCap", "streets", "multiway", "multiwayNoCall",
      // Grain, Grades and the textures
      "coarse", "fine", "equity", "graded", "flop", "turn", "river", "strength", "riverStrength", "small",
      "perfect", "none", "medium", "large"};
  // The array is static, so the returned span stays valid after the call.
  return kKeys;
}

// Fills a default-constructed configuration and moves it to `out` only when both passes over `v`
// succeed, so a failure leaves the caller's value as it was.
Status read(const json::Value& v, SampledConfig& out) {
  SampledConfig c;
  Status st = json::read_object(
      v, "struct SampledConfig",
      {"postflop", "boards", "deals", "prune", "prunePreflop", "controlVariate", "precision", "regretFloor",
       "negativeDiscount", "averagePower", "baseline", "freshDeals", "chainDeals", "rake", "postflopAverage", "seed"},
      {}, [&](std::string_view key, const json::Value& x) -> Status {
        if (key == "postflop") return read(x, c.postflop);
        if (key == "boards") return json::read(x, c.boards);
        if (key == "deals") return json::read(x, c.deals);
        if (key == "prune") return json::read(x, c.prune);
        if (key == "prunePreflop") return json::read(x, c.prune_preflop);
        if (key == "controlVariate") return json::read(x, c.control_variate);
        if (key == "precision") return read(x, c.precision);
        if (key == "regretFloor") return read_finite(x, c.regret_floor, key);
        if (key == "negativeDiscount") return read_discount(x, c.negative_discount);
        if (key == "averagePower") return read_finite(x, c.average_power, key);
        if (key == "baseline") return read_finite(x, c.baseline, key);
        if (key == "freshDeals") return json::read(x, c.fresh_deals);
        if (key == "chainDeals") return json::read(x, c.chain_deals);
        if (key == "rake") return read(x, c.rake);
        if (key == "postflopAverage") return json::read(x, c.postflop_average);
        // Seed is reached by elimination. A key added to the list without a branch above this line
        // would be read into the seed.
        return json::read(x, c.seed);
      });
  if (!st) return st;
  // The tree's fields sit beside the others in the same object and not under a key of their own,
  // so `v` is read a second time. Errors in the fields above are reported first.
  if (Status tree = read_tree_config(v, c.tree); !tree) return tree;
  out = std::move(c);
  return ok();
}

// The mode can change the digits: 0.1f widened to a double is about 0.100000001490116, while the
// f32 path writes it as a float. Text meant for comparison has to use one mode throughout.
void write_f32(json::Writer& w, float x, Floats floats) {
  if (floats == Floats::widened)
    w.f64(static_cast<double>(x));
  else
    w.f32(x);
}

void write_f32(json::Writer& w, const std::optional<float>& x, Floats floats) {
  if (x)
    write_f32(w, *x, floats);
  else
    w.null();
}

void write_json(json::Writer& w, Precision p) { w.string(precision_name(p)); }

void write_json(json::Writer& w, const Rake& rake, Floats floats) {
  w.begin_object();
  w.key("percent");
  write_f32(w, rake.percent, floats);
  w.key("cap");
  write_f32(w, rake.cap, floats);
  w.end_object();
}

void write_json(json::Writer& w, const std::optional<Settling>& settling) {
  if (!settling) {
    w.null();
    return;
  }
  w.begin_object();
  w.key("change");
  w.f64(settling->change);
  w.key("iteration");
  w.u64(settling->iteration);
  w.key("since");
  w.u64(settling->since);
  w.end_object();
}

// Writes the flat layout that read(SampledConfig) expects, tree fields included. Unset optionals
// are written as null and not left out, so the set of keys written here doesn't depend on the
// values.
void write_json(json::Writer& w, const SampledConfig& c, Floats floats) {
  w.begin_object();
  write_tree_fields(w, c.tree);
  w.key("postflop");
  write_json(w, c.postflop);
  w.key("boards");
  w.u64(c.boards);
  w.key("deals");
  w.u64(c.deals);
  w.key("prune");
  w.boolean(c.prune);
  w.key("prunePreflop");
  w.boolean(c.prune_preflop);
  w.key("controlVariate");
  w.boolean(c.control_variate);
  w.key("precision");
  write_json(w, c.precision);
  write_optional_f32(w, "regretFloor", c.regret_floor, floats);
  w.key("negativeDiscount");
  if (c.negative_discount) {
    // The same order as read_discount takes: every, then factor.
    w.begin_array();
    w.u64(c.negative_discount->every);
    write_f32(w, c.negative_discount->factor, floats);
    w.end_array();
  } else {
    w.null();
  }
  write_optional_f32(w, "averagePower", c.average_power, floats);
  write_optional_f32(w, "baseline", c.baseline, floats);
  w.key("freshDeals");
  w.boolean(c.fresh_deals);
  w.key("chainDeals");
  w.boolean(c.chain_deals);
  w.key("rake");
  write_json(w, c.rake, floats);
  w.key("postflopAverage");
  w.boolean(c.postflop_average);
  w.key("seed");
  w.u64(c.seed);
  w.end_object();
}

// Writes a value again with the members of each object in name order, at every depth. Arrays keep
// their order, since position carries meaning there: {"b":1,"a":[3,2]} becomes {"a":[3,2],"b":1}.
void write_sorted(json::Writer& w, const json::Value& v) {
  switch (v.kind) {
    case json::Kind::null:
      w.null();
      return;
    case json::Kind::boolean:
      w.boolean(v.boolean);
      return;
    case json::Kind::number:
      w.raw(v.text);  // the lexeme as this program's writer made it
      return;
    case json::Kind::string:
      w.string(v.text);
      return;
    case json::Kind::array:
      w.begin_array();
      for (const json::Value& item : v.items) write_sorted(w, item);
      w.end_array();
      return;
    case json::Kind::object:
      break;
  }
  // Sorting pointers leaves `v` untouched and avoids copying whole subtrees; they are valid only
  // while `v.members` stays unchanged.
  std::vector<const json::Member*> members;
  members.reserve(v.members.size());
  for (const json::Member& m : v.members) members.push_back(&m);
  // std::string compares as unsigned bytes: byte order of the names.
  std::stable_sort(members.begin(), members.end(),
                   [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
  w.begin_object();
  for (const json::Member* m : members) {
    w.key(m->key);
    write_sorted(w, m->value);
  }
  w.end_object();
}

std::string sorted_json(const std::string& compact) {
  Result<json::Value> v = json::parse(compact);
  // The input must already be valid JSON; a parse failure trips this check and is not returned as
  // an error.
  PLO_CHECK(v.ok());
  std::string out;
  json::Writer w(out);
  write_sorted(w, *v);
  return out;
}

// Fixes the float mode to widened, as the Rake overload does, so a caller can't mix the two modes.
// Settling needs no mode because its change is written as an f64.
std::string value_json(const SampledConfig& config) {
  return value_json_of([&](json::Writer& w) { write_json(w, config, Floats::widened); });
}

std::string value_json(const Rake& rake) {
  return value_json_of([&](json::Writer& w) { write_json(w, rake, Floats::widened); });
}

std::string value_json(const std::optional<Settling>& settling) {
  return value_json_of([&](json::Writer& w) { write_json(w, settling); });
}

}  // namespace plo::preflop
