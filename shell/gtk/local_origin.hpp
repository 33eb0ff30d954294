#pragma once
// The program's own origin, sorvel://localhost/, answered from the packaged
// page table and the resources embedded in the executable. Nothing on disk is
// ever read through it.

#include "shell/context.hpp"

#include <webkit2/webkit2.h>

#include <string_view>

namespace shell::gtk {

inline constexpr std::string_view local_scheme = "sorvel";
inline constexpr std::string_view local_origin = "sorvel://localhost";

// Makes the web context answer the local origin from `pages`; every other
// path of it answers 404. Call once per web context, before any page loads.
void register_local_origin(WebKitWebContext* web_context, PageTable pages);

}   // namespace shell::gtk
