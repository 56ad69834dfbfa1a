// The solver configuration records from a request body or a saved header:
// any bytes give a record or a sentence; a record's compact text reads back
// to the same record, and its value form is JSON.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "preflop/multi/config.h"
#include "preflop/sampled/config.h"

namespace {

template <class T>
void round_trip(const plo::json::Value& v) {
  T record{};
  if (!read(v, record)) return;
  std::string out;
  plo::json::Writer w(out);
  write_json(w, record);
  plo::Result<plo::json::Value> again = plo::json::parse(out);
  PLO_CHECK(again.ok());
  T back{};
  // The nested preflop and postflop keys may hold f64 values beyond range,
  // which write as null; every key of these records reads back.
  if (read(*again, back)) PLO_CHECK(back == record);
  (void)plo::preflop::sorted_json(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = plo::json::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  plo::Result<plo::json::Value> v = plo::json::parse(text);
  if (!v) return 0;
  using namespace plo::preflop;
  round_trip<SampledConfig>(*v);
  round_trip<multi::MultiConfig>(*v);
  round_trip<Rake>(*v);
  round_trip<std::optional<Settling>>(*v);
  Precision p{};
  (void)read(*v, p);
  SampledConfig c;
  if (read(*v, c)) (void)value_json(c);
  return 0;
}
