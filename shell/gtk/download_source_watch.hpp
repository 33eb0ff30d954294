#pragma once
// Watches a web view's navigation decisions for what they say about the
// downloads that follow them: which address the main frame's own responses
// had, and which navigations came from a click. The engine tells neither to
// the download itself.

#include "shell/window.hpp"

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Connects the watch; the web view owns it. Its handler only looks and never
// decides, and must be connected before any handler that may decide, so that
// it sees every decision. `allowed_hosts` are the hosts the window may show,
// whose frames download as the page's own.
void watch_download_sources(WebKitWebView* web_view, AllowedHosts allowed_hosts);

// Whether `download`, just started in `web_view`, is a drive-by download (see
// download_source.hpp). False when the web view is not watched.
bool is_drive_by_download(WebKitWebView* web_view, WebKitDownload* download) noexcept;

}   // namespace shell::gtk
