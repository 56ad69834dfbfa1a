// `read_multi_header` from any bytes, and the fingerprint of what it reads.
#include <cstddef>
#include <cstdint>

#include "../tests/fake_solve.h"
#include "memfd.h"
#include "preflop/saved/header.h"

using namespace plo::preflop::saved;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::MemFile f = fuzzing::mem_file(data, size);
  plo::Result<Reader> r = Reader::over(f.fd.get());
  if (!r) return 0;
  if (plo::Result<MultiHeader> h = read_multi_header(*r); h.ok()) {
    (void)h->shape(testing::multi_shape);
    // What was read is written so that it reads again.
    PLO_CHECK(parse_multi_header(header_json(*h)).ok());
  }
  return 0;
}
