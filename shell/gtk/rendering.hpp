#pragma once
// How the engine turns a page into pixels on this machine.

namespace shell::gtk {

// On a machine whose only OpenGL is a software renderer, turns the engine's
// accelerated compositing off: drawing the page with the CPU directly is
// faster and smaller there than emulating a GPU with it. A machine with a GPU
// keeps the engine's default. Decided from what the kernel shows, without
// loading a GL driver, so the window's start never waits on it.
//
// Done through the engine's own switch in the environment, before the toolkit
// starts and while the process has one thread: the engine then never brings
// up GL at all, in this process or in the web process that inherits it,
// which a setting on the web view cannot achieve.
void choose_compositing_mode() noexcept;

}   // namespace shell::gtk
