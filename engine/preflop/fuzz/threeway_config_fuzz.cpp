// The three-way spot and lock play records from a request body or a saved
// header: any bytes give a record or a sentence; a record's compact text reads
// back to the same record, and its value form is JSON. A spot read from a
// document that built only the reader's keys is the spot read from the whole,
// unless a key repeats inside a skipped value, which the lean document refuses;
// the same holds for a lock's play.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "preflop/threeway/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = plo::json::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  plo::Result<plo::json::Value> v = plo::json::parse(text);
  if (!v) return 0;
  using namespace plo::preflop::threeway;
  ThreeWayConfig config;
  if (read(*v, config)) {
    std::string out;
    plo::json::Writer w(out);
    write_json(w, config);
    plo::Result<plo::json::Value> again = plo::json::parse(out);
    PLO_CHECK(again.ok());
    ThreeWayConfig back;
    // Postflop sizes beyond the f64 range write as null; everything else reads back.
    if (read(*again, back)) PLO_CHECK(back == config);
    PLO_CHECK(plo::json::parse(serialize(config)).ok());
    plo::Result<plo::json::Value> kept = plo::json::parse(text, three_way_config_json_keys());
    PLO_CHECK(kept.ok());
    ThreeWayConfig from_kept;
    const plo::Status st = read(*kept, from_kept);
    PLO_CHECK(st ? from_kept == config : st.error().find("duplicate field") != std::string::npos);
  }
  LockPlay play;
  const plo::Status whole_play = read(*v, play);
  static constexpr std::string_view kPlayKeys[] = {"now", "action", "shares"};
  plo::Result<plo::json::Value> lean = plo::json::parse(text, kPlayKeys);
  PLO_CHECK(lean.ok());
  LockPlay lean_play;
  const plo::Status lean_status = read(*lean, lean_play);
  if (lean_status.ok() != whole_play.ok() || (lean_status.ok() && !(lean_play == play)) ||
      (!lean_status.ok() && lean_status.error() != whole_play.error()))
    PLO_CHECK(!lean_status.ok() && lean_status.error().find("duplicate field") != std::string::npos);
  PostGrades grades;
  (void)read(*v, grades);
  return 0;
}
