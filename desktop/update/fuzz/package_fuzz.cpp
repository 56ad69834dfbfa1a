// Update packages (.tar.gz): any bytes are read entry by entry, within the
// limits, to a verdict; nothing is written.
#include <cstddef>
#include <cstdint>

#include "update/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  desktop::update::PackageLimits limits;
  limits.max_total_bytes = 1 << 20;
  limits.max_entries = 64;
  (void)desktop::update::check_package({data, size}, limits);
  return 0;
}
