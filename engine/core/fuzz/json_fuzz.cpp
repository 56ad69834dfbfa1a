// JSON text from a payload: any bytes must give a document or a sentence,
// within the reader's limits, whether every value is built or only those
// under a record's keys. A value kept whole is the value the whole
// document holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  if (all) {
    (void)plo::json::as_f64(*all);
    (void)plo::json::as_u8(*all);
    plo::SpotConfig config;
    (void)read(*all, config);
  }
  return 0;
}
