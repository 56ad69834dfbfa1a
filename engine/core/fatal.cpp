/*
 * Prints the message to stderr, flushes it and aborts, so control never returns.
 */
#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace plo {

void fatal(std::string_view message) {
  std::fprintf(stderr, "quorvanta-engine: internal error: %.*s\n", static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace plo
