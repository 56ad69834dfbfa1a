// Marks sections into both kinds of marks.
#include <cstddef>
#include <cstdint>

#include "memfd.h"
#include "preflop/saved/sections.h"

using namespace plo::preflop::saved;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::MemFile f = fuzzing::mem_file(data, size);
  plo::Result<Reader> r = Reader::over(f.fd.get());
  if (!r) return 0;
  std::vector<Mark> marks;
  (void)read_marks(*r, marks);
  // Each pass must begin at the first byte; otherwise it would start wherever the one before it
  // stopped or failed, and see different input.
  r->seek(0);
  std::vector<ShareMark> shares;
  (void)read_marks(*r, shares);
  r->seek(0);
  (void)skip_marks(*r);
  return 0;
}
