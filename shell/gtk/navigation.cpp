#include "attachments.hpp"

namespace shell::gtk {

void attach_navigation_check(WebKitWebView*, NavigationCheck check) {
    if (!check)
        return;
}

} // namespace shell::gtk
