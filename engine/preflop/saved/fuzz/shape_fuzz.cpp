// Header texts straight to `Header::shape` and `MultiHeader::shape`: a
// "shape" reads as hexadecimal or falls back to the configuration.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../tests/fake_solve.h"
#include "core/json.h"
#include "preflop/saved/header.h"

using namespace plo::preflop::saved;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<std::uint64_t> s = parse_shape(text)) {
    // What reads as a fingerprint reads the same once written.
    PLO_CHECK(parse_shape(format_shape(*s)) == s);
  }
  const std::string valid = plo::json::to_valid_utf8(text);
  if (plo::Result<Header> h = parse_header(valid); h.ok()) (void)h->shape(testing::heads_up_shape);
  if (plo::Result<MultiHeader> h = parse_multi_header(valid); h.ok()) (void)h->shape(testing::multi_shape);
  return 0;
}
