#pragma once
// How the engine turns a page into pixels on this machine.

#include <webkit2/webkit2.h>

namespace shell::gtk {

// On a machine whose only OpenGL is a software renderer, turns the engine's
// accelerated compositing off: drawing the page with the CPU directly is
// faster and smaller there than emulating a GPU with it. A machine with a GPU
// keeps the engine's default. Decided from what the kernel shows, without
// loading a GL driver, so the window's start never waits on it.
void choose_compositing(WebKitWebView* web_view) noexcept;

} // namespace shell::gtk
