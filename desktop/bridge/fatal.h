#pragma once
// Stops the desktop program on a broken internal invariant, in every build.

#include <string_view>

namespace desktop {

[[noreturn]] void fatal(std::string_view message);

}  // namespace desktop
