// JSON text from a payload: any bytes must give a document or a sentence,
// within the reader's limits, whether every value is built or only those
// under a record's keys. A value kept whole is the value the whole
// document holds, and a value kept as its text is written as the document
// would write it.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/spot_config.h"

namespace {

bool same(const plo::json::Value& a, const plo::json::Value& b) {
  if (a.kind != b.kind || a.text != b.text || a.boolean != b.boolean || a.items.size() != b.items.size() ||
      a.members.size() != b.members.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!same(a.items[i], b.items[i])) return false;
  for (std::size_t i = 0; i < a.members.size(); ++i)
    if (a.members[i].key != b.members[i].key || a.members[i].repeated != b.members[i].repeated ||
        !same(a.members[i].value, b.members[i].value))
      return false;
  return true;
}

// The oracle of sorted_text: the parsed value written with sorted keys.
void write_sorted(const plo::json::Value& v, std::string& out) {
  using plo::json::Kind;
  switch (v.kind) {
    case Kind::null: out += "null"; return;
    case Kind::boolean: out += v.boolean ? "true" : "false"; return;
    case Kind::number: out += v.text; return;
    case Kind::string: plo::json::write_string(out, v.text); return;
    case Kind::array:
      out += '[';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ',';
        write_sorted(v.items[i], out);
      }
      out += ']';
      return;
    case Kind::object: break;
  }
  std::vector<const plo::json::Member*> members;
  for (const plo::json::Member& m : v.members) members.push_back(&m);
  // Equal keys keep their order by their place in the document's array (a
  // plain sort: std::stable_sort's buffer trips this toolchain's sanitizers).
  std::sort(members.begin(), members.end(), [](const plo::json::Member* a, const plo::json::Member* b) {
    return a->key != b->key ? a->key < b->key : a < b;
  });
  out += '{';
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += ',';
    plo::json::write_string(out, members[i]->key);
    out += ':';
    write_sorted(members[i]->value, out);
  }
  out += '}';
}

std::string sorted(const plo::json::Value& v) {
  std::string out;
  write_sorted(v, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text =
      plo::json::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto all = plo::json::parse(text);
  auto kept = plo::json::parse(text, plo::spot_config_json_keys());
  // Skipping only ever builds less: what the full reader accepts, the
  // skipping one accepts too.
  if (all && !kept) __builtin_trap();
  static constexpr std::string_view kName[] = {"name"};
  static constexpr std::string_view kDisplay[] = {"display"};
  auto named = plo::json::parse(text, kName, kDisplay);
  if (all && !named) __builtin_trap();
  if (all && all->kind == plo::json::Kind::object)
    for (const plo::json::Member& m : all->members) {
      if (m.key != "display") continue;
      bool found = false;
      for (const plo::json::Member& n : named->members)
        if (n.key_end.line == m.key_end.line && n.key_end.column == m.key_end.column)
          found = same(m.value, n.value);
      if (!found) __builtin_trap();
    }
  // Checking accepts what parsing does (it builds nothing, so no count of
  // values or length of strings stops it), and a text kept as text is
  // written as the document would be.
  const plo::Status checked = plo::json::check(text);
  if (all && !checked) __builtin_trap();
  if (checked) {
    const std::string kept_text = plo::json::sorted_text(text);
    if (all && kept_text != sorted(*all)) __builtin_trap();
    const std::optional<std::string_view> display = plo::json::member_text(text, "display");
    const std::optional<std::string_view> second = plo::json::element_text(text, 1);
    if (all) {
      const plo::json::Value* last = nullptr;
      if (all->kind == plo::json::Kind::object)
        for (const plo::json::Member& m : all->members)
          if (m.key == "display") last = &m.value;
      if (display.has_value() != (last != nullptr)) __builtin_trap();
      if (last && plo::json::sorted_text(*display) != sorted(*last)) __builtin_trap();
      const bool has_second = all->kind == plo::json::Kind::array && all->items.size() > 1;
      if (second.has_value() != has_second) __builtin_trap();
      if (has_second && plo::json::sorted_text(*second) != sorted(all->items[1])) __builtin_trap();
    }
  }
  if (all) {
    (void)plo::json::as_f64(*all);
    (void)plo::json::as_u8(*all);
    plo::SpotConfig config;
    (void)read(*all, config);
  }
  return 0;
}
