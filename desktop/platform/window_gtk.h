#pragma once
// The GTK side of the window, for the rest of the platform layer.

#include <gtk/gtk.h>

namespace desktop::platform {

// The window "main", or null before it opens and after it closes.
GtkWindow* main_gtk_window();

}  // namespace desktop::platform
