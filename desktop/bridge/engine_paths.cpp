#include "bridge/engine_paths.h"

#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "bridge/fatal.h"
#include "bridge/transfers.h"
#include "core/json.h"
#include "core/utf8.h"

namespace desktop {

namespace {

constexpr std::string_view kUnreadable = "The request could not be read: ";
// The engine's own refusal of a spot it cannot parse, so a spot refused here
// reads as it would from the engine.
constexpr std::string_view kUnreadableSpot = "The preflop spot could not be read: ";

std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The engine reads a path as text; bytes it would read differently (invalid
// UTF-8 becomes U+FFFD) or cut short (a NUL) are never what was granted.
bool exact_text(std::string_view path) {
  return path.find('\0') == std::string_view::npos && plo::json::to_valid_utf8(path) == path;
}

// The engine trims white space from both ends of a chosen folder; a path
// that has any there would be checked as one folder and used as another.
bool untrimmed(std::string_view path) {
  if (path.empty()) return true;
  const plo::Utf8Char first = plo::decode_utf8(path, 0);
  if (first.length == 0 || plo::is_unicode_space(first.code_point)) return false;
  std::size_t last = path.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(path[last]) & 0xC0) == 0x80) --last;
  const plo::Utf8Char end = plo::decode_utf8(path, last);
  return end.length != 0 && !plo::is_unicode_space(end.code_point);
}

// Every text the engine could take as the record's "path": the value of each
// member of that name (a repeat is the engine's refusal, but it is checked
// all the same), or the first element of the array form. A value that is not
// text is no path; the engine refuses such a record itself.
std::vector<std::string> record_paths(const plo::json::Value& v) {
  std::vector<std::string> paths;
  if (v.kind == plo::json::Kind::array) {
    if (!v.items.empty() && v.items[0].kind == plo::json::Kind::string) paths.push_back(v.items[0].text);
  } else if (v.kind == plo::json::Kind::object) {
    for (const plo::json::Member& m : v.members)
      if (m.key == "path" && m.value.kind == plo::json::Kind::string) paths.push_back(m.value.text);
  }
  return paths;
}

bool file_granted(Grants& grants, std::string_view path) {
  return exact_text(path) && granted_file(grants, path).ok();
}

bool readable_granted(Grants& grants, std::string_view path) {
  return exact_text(path) && engine_may_read(grants, path);
}

// Every text the engine could take as a spot's "flopTable": in each
// "postflop" member of the spot, each "flopTable" member of the object form
// or the seventh element of the array form. null is no table.
std::vector<std::string> flop_tables(const plo::json::Value& spot) {
  constexpr std::size_t kFlopTableIndex = 6;
  std::vector<std::string> paths;
  if (spot.kind != plo::json::Kind::object) return paths;
  for (const plo::json::Member& m : spot.members) {
    if (m.key != "postflop") continue;
    const plo::json::Value& postflop = m.value;
    if (postflop.kind == plo::json::Kind::array) {
      if (postflop.items.size() > kFlopTableIndex && postflop.items[kFlopTableIndex].kind == plo::json::Kind::string)
        paths.push_back(postflop.items[kFlopTableIndex].text);
    } else if (postflop.kind == plo::json::Kind::object) {
      for (const plo::json::Member& t : postflop.members)
        if (t.key == "flopTable" && t.value.kind == plo::json::Kind::string) paths.push_back(t.value.text);
    }
  }
  return paths;
}

constexpr std::string_view kEndpointNames[] = {"engine", "preflop", "threeway"};

const engine::ops::Operation* listed(std::span<const engine::ops::Operation> table, int slot, std::uint32_t op) {
  const auto endpoint = static_cast<std::uint8_t>(1u << slot);
  for (const engine::ops::Operation& o : table)
    if (o.op == op && (o.endpoints & endpoint) != 0) return &o;
  return nullptr;
}

std::uint32_t u32_at(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

std::optional<std::string> operation_refusal(std::span<const engine::ops::Operation> table, int slot,
                                             std::uint32_t op, std::span<const std::uint8_t> payload) {
  if (slot < 0 || slot >= static_cast<int>(std::size(kEndpointNames))) fatal("engine slot index out of range");
  const std::string endpoint(kEndpointNames[slot]);
  if (listed(table, slot, op) == nullptr)
    return "The " + endpoint + " endpoint has no operation " + std::to_string(op) + ".";
  if (op != kAnswerToFile && op != kFileToEngine) return std::nullopt;
  // Both begin with the engine request's operation. A payload too short for
  // its layout (110: a whole request; 111: op, arg, source and offset) is the
  // transfer's own refusal.
  constexpr std::size_t kRequestHeader = 12, kFileToEngineHead = 17;
  const bool whole = op == kAnswerToFile ? payload.size() >= kRequestHeader &&
                                              payload.size() - kRequestHeader >= u32_at(payload.data() + 8)
                                        : payload.size() >= kFileToEngineHead;
  if (!whole) return std::nullopt;
  const std::uint32_t inner = u32_at(payload.data());
  const engine::ops::Operation* carried = listed(table, slot, inner);
  if (carried == nullptr || carried->server != engine::ops::Server::engine)
    return "The " + endpoint + " endpoint's engine has no operation " + std::to_string(inner) + ".";
  return std::nullopt;
}

std::optional<std::string_view> engine_save_target(std::uint32_t op, std::span<const std::uint8_t> payload) {
  if (op == kAnswerToFile) {
    // The engine request it carries: u32 op, u32 arg, u32 n, n bytes.
    if (payload.size() < 12) return std::nullopt;
    std::uint32_t inner = 0, n = 0;
    std::memcpy(&inner, payload.data(), 4);
    std::memcpy(&n, payload.data() + 8, 4);
    if (inner == kAnswerToFile || payload.size() - 12 < n) return std::nullopt;
    return engine_save_target(inner, payload.subspan(12, n));
  }
  // u32 H, H leading bytes, then the path to the end; a shorter payload
  // carries no path and is the engine's to refuse.
  if (engine::ops::path_of(op) != engine::ops::PathField::save_target || payload.size() < 4) return std::nullopt;
  std::uint32_t h = 0;
  std::memcpy(&h, payload.data(), 4);
  if (payload.size() - 4 < h) return std::nullopt;
  return text_of(payload.subspan(4 + std::size_t{h}));
}

std::optional<std::string> engine_path_refusal(Grants& grants, std::uint32_t op,
                                               std::span<const std::uint8_t> payload) {
  using engine::ops::PathField;
  const std::string refused(kNotChosen);
  const PathField field = engine::ops::path_of(op);
  switch (field) {
    case PathField::none:
      return std::nullopt;
    case PathField::save_target: {
      const std::optional<std::string_view> target = engine_save_target(op, payload);
      if (target && !file_granted(grants, *target)) return refused;
      return std::nullopt;
    }
    case PathField::spot_flop_table: {
      // The engine opens the table, and its refusal would tell the page what
      // lies at any path on the machine.
      static constexpr std::string_view kSpotKept[] = {"postflop", "flopTable"};
      plo::Result<plo::json::Value> v = plo::json::parse(text_of(payload), kSpotKept);
      if (!v) return std::string(kUnreadableSpot) + v.error();
      for (const std::string& path : flop_tables(*v))
        if (!readable_granted(grants, path)) return refused;
      return std::nullopt;
    }
    case PathField::flop_table: {
      // The engine reads a saved solve's flop table only when the request
      // names it, so the name is held to the grants like a spot's table.
      static constexpr std::string_view kTableKept[] = {"flopTable"};
      plo::Result<plo::json::Value> v = plo::json::parse(text_of(payload), kTableKept);
      if (!v) return std::string(kUnreadable) + v.error();
      if (v->kind != plo::json::Kind::object) return std::nullopt;
      for (const plo::json::Member& m : v->members)
        if (m.key == "flopTable" && m.value.kind == plo::json::Kind::string && !readable_granted(grants, m.value.text))
          return refused;
      return std::nullopt;
    }
    case PathField::folder:
    case PathField::file: {
      // Only "path" is built, as the engine builds it; a text this reader
      // cannot take is refused here rather than passed on unchecked.
      static constexpr std::string_view kKept[] = {"path"};
      plo::Result<plo::json::Value> v = plo::json::parse(text_of(payload), kKept);
      if (!v) return std::string(kUnreadable) + v.error();
      for (const std::string& path : record_paths(*v)) {
        const bool granted = field == PathField::folder
                                 ? exact_text(path) && untrimmed(path) && folder_granted(grants, path)
                                 : readable_granted(grants, path);
        if (!granted) return refused;
      }
      return std::nullopt;
    }
  }
  // A kind of path this reader does not know is never passed on unchecked.
  return refused;
}

}  // namespace desktop
