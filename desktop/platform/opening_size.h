#pragma once
// The size the main window opens at, worked out from the screen's work area.

#include <algorithm>

#include "config.h"

namespace desktop::platform {

struct WindowSize {
  int width = 0, height = 0;
};

// The wanted size, cut to the work area (a 1024 x 680 screen would otherwise
// get a window past its edges), but never below the window's minimum. An
// unknown work area (0 or less) leaves the wanted size.
constexpr WindowSize opening_size(WindowSize work_area) {
  const auto fit = [](int wanted, int least, int room) {
    return room > 0 ? std::max(least, std::min(wanted, room)) : wanted;
  };
  return {fit(config::kWindowWidth, config::kWindowMinWidth, work_area.width),
          fit(config::kWindowHeight, config::kWindowMinHeight, work_area.height)};
}

}  // namespace desktop::platform
