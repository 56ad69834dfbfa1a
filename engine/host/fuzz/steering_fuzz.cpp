// Payloads of the steering operations (locks, range locks, profiles, unlocks,
// hand locks) on one live session of a small turn spot: the first byte picks
// the operation, the rest is its payload. Steers pile up from input to input
// as they would in a long session; `info` and `quality` read them back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/session_ops.h"
#include "sessions/session.h"

namespace {

engine::sessions::Session& session() {
  static engine::sessions::Session* s = [] {
    constexpr std::string_view spot =
        R"({"board":"Kc Js 9h 7d","pot":10,"stack":10,"ranges":["QdTs3h4h 3s4s5d6h","KdKs8c8h AhQc8d8s"],)"
        R"("sizes":[[{"bet":[100]},{"bet":[100]},{"bet":[100]}],[{"bet":[100]},{"bet":[100]},{"bet":[100]}]],)"
        R"("maxRaises":1})";
    auto* made = engine::sessions::session_new(reinterpret_cast<const std::uint8_t*>(spot.data()), spot.size());
    if (made == nullptr) __builtin_trap();
    engine::sessions::session_iterate(made, 2);
    return made;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr std::uint32_t kOps[] = {11, 12, 13, 14, 15, 3, 7, 9};
  const std::uint32_t op = kOps[data[0] % std::size(kOps)];
  (void)engine::session_operation(session(), op, std::span<const std::uint8_t>(data + 1, size - 1));
  return 0;
}
