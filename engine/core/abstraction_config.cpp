/*
 * Turns the abstraction settings into JSON and back, and checks their bounds. Reading accepts an
 * object or an array, and both go through read_field, which knows the fields by their place in the
 * record. A texture comes as a plain name or as a one-member object, and texture_from_name settles
 * both. Reading does not call validate, so a config that parses can still be out of bounds.
 */
#include "core/abstraction_config.h"

#include <array>
#include <string_view>

namespace plo {

namespace {

// Indexed by the Texture value, so the order must match the enum: "medium" at 2 is
// Texture::medium. texture_name hands out data() as a C string, which works because each view
// covers a whole literal.
constexpr std::array<std::string_view, 5> kTextureNames = {"none", "small", "medium", "large",
                                                           "perfect"};

Status texture_from_name(std::string_view name, json::Position at, Texture& out) {
  for (std::size_t i = 0; i < kTextureNames.size(); ++i)
    if (kTextureNames[i] == name) {
      out = static_cast<Texture>(i);
      return ok();
    }
  return json::unknown_variant(name, {"none", "small", "medium", "large", "perfect"}, at);
}

// The index is the field's place in the record, shared by the array form and the key lookup. A new
// field needs a case here and its key in both key lists below.
Status read_field(const json::Value& v, std::size_t index, AbstractionConfig& out) {
  switch (index) {
    case 0: return json::read(v, out.buckets);
    case 1: return read(v, out.texture);
    case 2: return json::read(v, out.boards);
    case 3: return json::read(v, out.seed);
    default: return json::read(v, out.turn_exact);
  }
}

}  // namespace

Status read(const json::Value& v, Texture& out) {
  if (v.kind == json::Kind::string) return texture_from_name(v.text, v.end, out);
  // The externally tagged form of a unit variant: {"medium": null}.
  if (v.kind != json::Kind::object) return json::invalid_type(v, "enum Texture");
  if (const json::Member* repeat = json::skipped_repeat(v)) return json::duplicate_field(*repeat);
  if (json::written_members(v) != 1) return json::invalid_type(v, "enum Texture");
  // A name no reader looks for was skipped unbuilt: {"huge": null}.
  if (v.members.empty()) {
    const auto skipped = json::first_skipped(v);
    PLO_CHECK(skipped.has_value());
    return texture_from_name(skipped->name, skipped->end, out);
  }
  const json::Member& m = v.members[0];
  if (Status st = texture_from_name(m.key, m.key_end, out); !st) return st;
  if (m.value.kind != json::Kind::null) return json::invalid_type(m.value, "unit variant");
  return ok();
}

Status read(const json::Value& v, AbstractionConfig& out) {
  // Filled first and copied out on success, so a failed read leaves the caller's config untouched.
  AbstractionConfig config;
  constexpr std::string_view kExpected = "struct AbstractionConfig";
  if (v.kind == json::Kind::array) {
    // A shorter array keeps the defaults for the rest: [50, "small"] leaves boards at 24 and seed
    // at 0. The limit also means read_field's default case sees index 4 alone.
    if (v.items.size() > 5) return json::invalid_length(v, "fewer elements in array");
    for (std::size_t i = 0; i < v.items.size(); ++i)
      if (Status st = read_field(v.items[i], i, config); !st) return st;
    out = config;
    return ok();
  }
  Status st = json::read_object(
      v, kExpected, {"buckets", "texture", "boards", "seed", "turnExact"}, {},
      [&](std::string_view key, const json::Value& value) -> Status {
        if (key == "buckets") return read_field(value, 0, config);
        if (key == "texture") return read_field(value, 1, config);
        if (key == "boards") return read_field(value, 2, config);
        if (key == "seed") return read_field(value, 3, config);
        return read_field(value, 4, config);
      });
  if (!st) return st;
  out = config;
  return ok();
}

std::span<const std::string_view> abstraction_json_keys() {
  static constexpr std::string_view kKeys[] = {"buckets", "texture", "boards", "seed", "turnExact",
                                               "none",    "small",   "medium", "large", "perfect"};
  return kKeys;
}

const char* texture_name(Texture t) { return kTextureNames[static_cast<std::size_t>(t)].data(); }

void write_json(json::Writer& w, const AbstractionConfig& config) {
  w.begin_object();
  w.key("buckets");
  w.u64(config.buckets);
  w.key("texture");
  w.string(texture_name(config.texture));
  w.key("boards");
  w.u64(config.boards);
  w.key("seed");
  w.u64(config.seed);
  w.key("turnExact");
  w.boolean(config.turn_exact);
  w.end_object();
}

// Zero buckets pass, since 0 means one row per hand; zero boards fail.
Status validate(const AbstractionConfig& config) {
  if (config.buckets > 1000) return fail("Strength buckets must be between 0 and 1000.");
  if (config.boards < 1 || config.boards > 49)
    return fail("Boards per iteration must be between 1 and 49.");
  return ok();
}

}  // namespace plo
