#pragma once
// Creating one top-level window that holds one web view.

#include "shell/window.hpp"

#include <functional>

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Builds and shows the window. `on_closed` runs once when the window is
// destroyed. Every attachment is owned by the web view and freed with it.
GtkWidget* create_window(WebKitWebContext* web_context, WindowDescription description, std::function<void()> on_closed);

}   // namespace shell::gtk
