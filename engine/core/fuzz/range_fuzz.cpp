// Range text from a payload: any bytes must give a range or a sentence.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto range = plo::parse_range(text);
  if (range) {
    // Each hand once, with a weight in (0, 1].
    if (range->hands.size() != range->weights.size()) __builtin_trap();
    for (const float w : range->weights)
      if (!(w > 0.0f && w <= 1.0f)) __builtin_trap();
  }
  if (size >= 8) (void)plo::parse_hand(text.substr(0, 8));
  return 0;
}
