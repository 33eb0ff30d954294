#pragma once

#include "glib_ptr.hpp"
#include "shell/context.hpp"

#include <webkit2/webkit2.h>

namespace shell::gtk {

// The web engine's context for this program: cookies, storage and cache kept
// in per-user folders named after the identifier, so a signed-in student is
// still signed in after a restart. The local origin answers from `pages`.
GObjectPtr<WebKitWebContext> create_web_context(const Identity& identity, PageTable pages);

}   // namespace shell::gtk
