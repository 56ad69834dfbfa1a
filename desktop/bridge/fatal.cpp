/*
 * Reports an internal error on stderr, then aborts the process.
 */
#include "bridge/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace desktop {

void fatal(std::string_view message) {
  // The precision bounds a view lacking a NUL.
  std::fprintf(stderr, "quorvanta: internal error: %.*s\n", static_cast<int>(message.size()),
               message.data());
  std::abort();
}

}  // namespace desktop
