#pragma once
// The program's attachments to a web view. Each is optional: an empty
// callable attaches nothing and the web view behaves as the engine does.

#include "shell/window.hpp"

#include <webkit2/webkit2.h>

namespace shell::gtk {

void attach_navigation_check(WebKitWebView* web_view, NavigationCheck check);
void attach_download_handler(WebKitWebView* web_view, DownloadNoticeHandler handler);

}   // namespace shell::gtk
