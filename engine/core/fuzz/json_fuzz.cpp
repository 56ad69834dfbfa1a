// JSON text from a payload: any bytes must give a document or a sentence,
// within the reader's limits, whether every value is built or only those
// under a record's keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/spot_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text =
      plo::json::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  auto all = plo::json::parse(text);
  auto kept = plo::json::parse(text, plo::spot_config_json_keys());
  // Skipping only ever builds less: what the full reader accepts, the
  // skipping one accepts too.
  if (all && !kept) __builtin_trap();
  if (all) {
    (void)plo::json::as_f64(*all);
    (void)plo::json::as_u8(*all);
    plo::SpotConfig config;
    (void)read(*all, config);
  }
  return 0;
}
