// Profile JSON from a request: any bytes give a profile, none, or a sentence;
// a profile read is applied to a fixed row of frequencies without trouble.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/solver/steering/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto profile = plo::read_profile(text);
  if (!profile || !*profile) return 0;
  using plo::ActionKind;
  const std::vector<plo::Action> facing = {{ActionKind::kFold, 0}, {ActionKind::kCall, 0}, {ActionKind::kRaise, 900}};
  const std::vector<plo::Action> open = {{ActionKind::kCheck, 0}, {ActionKind::kBet, 500}};
  const std::vector<float> f = {0.2f, 0.5f, 0.3f};
  (void)(*profile)->apply(facing, f);
  (void)(*profile)->apply(open, f);
  return 0;
}
