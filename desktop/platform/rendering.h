#pragma once
// How the web view draws: on the GPU, or on the CPU where the display offers
// only a software OpenGL.

#include <gtk/gtk.h>

namespace desktop::platform {

// True when the display's OpenGL runs on a GPU. False when there is no
// OpenGL, or only a software rasteriser (llvmpipe, softpipe, swrast), as
// under Xvfb, in most virtual machines and on machines without a GPU driver.
// `window` is realised here if it is not yet.
bool gpu_rendering_available(GtkWidget* window);

}  // namespace desktop::platform
