// A spot description from a create request: any bytes must give a record or
// a sentence, and a record that passes the numeric checks gives a betting
// tree or the tree's own sentence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/spot_config.h"
#include "core/tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text =
      plo::json::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto config = plo::read_spot_config(text);
  if (!config) return 0;
  if (!plo::validate_numbers(*config)) return 0;
  // The board's card count only picks the start street here.
  for (std::size_t cards = 3; cards <= 5; ++cards) {
    plo::TreeConfig t = plo::tree_config(*config, cards);
    t.node_cap = 20'000;  // keeps each run short; the cap's refusal is a path of its own
    (void)plo::Tree::build(t);
  }
  return 0;
}
