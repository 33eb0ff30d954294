#pragma once
// The engine's settings a web view runs with, each set before its first
// navigation: what the student keeps of a browser, and every way for a page
// to reach the program or its own code turned off.

#include "shell/result.hpp"
#include "webview2.hpp"

namespace shell::win32 {

// Sets them all; the first that cannot be set fails the web view.
Status apply_engine_settings(ICoreWebView2* web_view);

}   // namespace shell::win32
