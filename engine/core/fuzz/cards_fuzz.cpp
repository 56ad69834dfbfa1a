// Card text from a payload: any bytes must give cards or a sentence.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/cards.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)plo::parse_card(text);
  (void)plo::parse_cards(text);
  return 0;
}
