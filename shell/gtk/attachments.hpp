#pragma once
// The program's attachments to a web view. Each is optional: an empty
// callable attaches nothing and the web view behaves as the engine does.

#include "shell/window.hpp"

#include <webkit2/webkit2.h>

namespace shell::gtk {

void attach_navigation_check(WebKitWebView* web_view, NavigationCheck check, const AllowedHosts& allowed_hosts);
// Loads the window's first address, once the navigation check is ready to
// stop an outside load of the main document before its request is sent.
void load_first_address(WebKitWebView* web_view, const std::string& address);
void attach_download_handler(WebKitWebView* web_view, DownloadNoticeHandler handler);

}   // namespace shell::gtk
