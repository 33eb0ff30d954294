#include "attachments.hpp"

namespace shell::gtk {

void attach_download_handler(WebKitWebView*, DownloadHandler handler) {
    if (!handler)
        return;
}

} // namespace shell::gtk
