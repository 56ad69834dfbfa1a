/*
 * Decides whether OpenGL for a window runs on a GPU. A look for a render node comes first; only if
 * there is one is a short-lived GL context made and its renderer name compared with known software
 * ones. A failure at any step counts as no GPU.
 */
#include "platform/rendering.h"

#include <epoxy/gl.h>

#include <cstring>
#include <initializer_list>

namespace desktop::platform {

namespace {

// A machine without a DRM render node has no GPU that Mesa could drive.
bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (std::strncmp(name, "renderD", 7) == 0) found = true;
  g_dir_close(dir);
  return found;
}

bool software_renderer(const char* renderer) {
  // A null name, which glGetString gives on an error, counts as software.
  if (!renderer) return true;
  for (const char* word : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(renderer, word)) return true;
  return false;
}

}  // namespace

bool gpu_rendering_available(GtkWidget* window) {
  if (!has_render_node()) return false;
  gtk_widget_realize(window);
  GdkWindow* surface = gtk_widget_get_window(window);
  if (!surface) return false;
  GError* error = nullptr;
  GdkGLContext* gl = gdk_window_create_gl_context(surface, &error);
  bool gpu = false;
  if (gl && gdk_gl_context_realize(gl, &error)) {
    gdk_gl_context_make_current(gl);
    gpu = !software_renderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    gdk_gl_context_clear_current();
  }
  // Does nothing while the error is still null, so success and failure share this cleanup.
  g_clear_error(&error);
  if (gl) g_object_unref(gl);
  return gpu;
}

}  // namespace desktop::platform
