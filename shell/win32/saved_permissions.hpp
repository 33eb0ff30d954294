#pragma once
// Permission states kept in the engine's profile from earlier runs. The
// window never saves one itself (permission_prompts.hpp), so each is a
// leftover: of an earlier version of the program, which left the portal's
// requests to the engine's own prompt, or of a state the engine kept by
// itself. Every one of them is set back to the engine's default when a web
// view is made, so that a "block" given once, by mistake, before a live
// class, does not block the camera in every later run: the student is asked
// again, and the answer holds for that run alone.

#include "webview2.hpp"

namespace shell::win32 {

// Starts setting every non-default permission state of `web_view`'s profile
// back to the default; asynchronous, the web view goes on loading meanwhile.
// A runtime older than the profile's permission settings (1.0.1661) keeps
// none to clear.
void forget_saved_permissions(ICoreWebView2* web_view) noexcept;

}   // namespace shell::win32
