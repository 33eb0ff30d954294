#pragma once
// The web engine as the program sets it up, once per process: how it draws on
// this machine (rendering.cpp), the language it and the toolkit speak
// (language.cpp), and its context (web_context.cpp): where it
// keeps cookies, storage and cache, and the program's own
// origin, sorvel://localhost/, answered from the packaged page table and the
// resources embedded in the executable. Nothing on disk is ever read through
// that origin.

#include "glib_ptr.hpp"
#include "packaged_rules.hpp"
#include "shell/context.hpp"
#include "shell/local_origin.hpp"

#include <webkit2/webkit2.h>

#include <string_view>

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

// The toolkit's dialogs and the engine's menus, controls and pages speak
// Arabic whatever the desktop's language, as the window's own texts do
// (language.cpp). Before the toolkit starts, while the process has one
// thread: it sets the process's environment, which the engine's processes
// inherit.
void speak_arabic() noexcept;
// After the toolkit started: its widgets lay out right to left by default.
void lay_out_toolkit_right_to_left() noexcept;
// A launch context for another application, which speaks the desktop's
// language, not the program's.
GObjectPtr<GAppLaunchContext> desktop_launch_context() noexcept;

// The web engine's context for this program: cookies, storage and cache kept
// in per-user folders named after the identifier, so a signed-in student is
// still signed in after a restart. The local origin answers from `pages`
// (shell/common/local_pages.hpp), and every other path of it answers 404.
// The content rules the build compiled are found under
// `packaged_rules_resources` (packaged_rules.hpp; empty: none).
GObjectPtr<WebKitWebContext> create_web_context(const Identity& identity, PageTable pages,
                                                std::string_view packaged_rules_resources);

// The compiled content rules packaged with the program, kept on the context;
// nullptr when it carries none.
const PackagedRules* packaged_rules(WebKitWebContext* web_context) noexcept;

// The packaged page table the local origin of `web_context` answers from,
// kept on the context itself; empty for a context not made above.
const PageTable& packaged_pages(WebKitWebContext* web_context) noexcept;

// True when `address` is a packaged page (the connecting page) of the local
// origin that `web_view`'s context serves.
bool is_packaged_page(WebKitWebView* web_view, std::string_view address) noexcept;

}   // namespace shell::gtk
