/*
 * Formats two byte counts as decimal gigabytes through one rounding helper, lengthening both texts
 * together while they look alike.
 */
#include "core/gigabytes.h"

#include <cstdio>

namespace plo {

namespace {

std::string fixed(std::uint64_t bytes, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(bytes) / 1e9);
  return text;
}

}  // namespace

GigabytePair gigabytes_apart(std::uint64_t needed_bytes, std::uint64_t available_bytes) {
  GigabytePair out{fixed(needed_bytes, 1), fixed(available_bytes, 1)};
  // 400,000,000 and 440,000,000 bytes both print 0.4, so one pass gives 0.40 and 0.44.
  for (int decimals = 2; decimals <= 9 && needed_bytes != available_bytes && out.needed == out.available;
       ++decimals)
    out = {fixed(needed_bytes, decimals), fixed(available_bytes, decimals)};
  return out;
}

}  // namespace plo
