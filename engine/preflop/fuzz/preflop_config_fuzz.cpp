// The preflop and postflop configuration records from a request body: any
// bytes give a record or a sentence, and what the writer makes of a record is
// JSON that reads back. A spot read from a document that built only the
// readers' keys is the spot read from the whole document, unless a key
// repeats inside a skipped value, which the lean document refuses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "preflop/buckets.h"
#include "preflop/multi/config.h"
#include "preflop/sampled/config.h"
#include "preflop/tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = plo::json::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  plo::Result<plo::json::Value> v = plo::json::parse(text);
  if (!v) return 0;
  plo::preflop::TreeConfig tree;
  if (plo::preflop::read_tree_config(*v, tree)) {
    std::string out;
    plo::json::Writer w(out);
    w.begin_object();
    plo::preflop::write_tree_fields(w, tree);
    w.end_object();
    plo::Result<plo::json::Value> again = plo::json::parse(out);
    PLO_CHECK(again.ok());
    // Non-finite numbers are written as null, so only finite records read back.
    plo::preflop::TreeConfig back;
    if (plo::preflop::read_tree_config(*again, back)) (void)plo::preflop::check_tree_values(back);
  }
  plo::preflop::PostflopConfig post;
  if (plo::preflop::read(*v, post)) {
    std::string out;
    plo::json::Writer w(out);
    plo::preflop::write_json(w, post);
    plo::Result<plo::json::Value> again = plo::json::parse(out);
    PLO_CHECK(again.ok());
    plo::preflop::PostflopConfig back;
    if (plo::preflop::read(*again, back)) {
      (void)plo::preflop::PostflopConfig::check_sizes(back);
      (void)plo::preflop::check_grain(back.grain);
    }
  }
  plo::Result<plo::json::Value> kept = plo::json::parse(text, plo::preflop::preflop_config_json_keys());
  PLO_CHECK(kept.ok());
  plo::preflop::SampledConfig sampled, sampled_kept;
  if (plo::preflop::read(*v, sampled)) {
    const plo::Status st = plo::preflop::read(*kept, sampled_kept);
    PLO_CHECK(st ? sampled_kept == sampled : st.error().find("duplicate field") != std::string::npos);
  }
  // An enum of the postflop grain, written as a map, names its variant by a
  // key that the lean document may have skipped: it is refused with the
  // whole document's sentence all the same.
  plo::preflop::Grain grain, grain_kept;
  const plo::Status whole = plo::preflop::read(*v, grain);
  const plo::Status lean = plo::preflop::read(*kept, grain_kept);
  const auto repeat = [](const plo::Status& st) { return !st && st.error().find("duplicate field") != std::string::npos; };
  if (whole) PLO_CHECK(lean ? grain_kept == grain : repeat(lean));
  else if (!repeat(whole) && !repeat(lean)) PLO_CHECK(!lean && lean.error() == whole.error());
  plo::preflop::multi::MultiConfig multi, multi_kept;
  if (plo::preflop::multi::read(*v, multi)) {
    const plo::Status st = plo::preflop::multi::read(*kept, multi_kept);
    PLO_CHECK(st ? multi_kept == multi : st.error().find("duplicate field") != std::string::npos);
  }
  return 0;
}
