// The heap that start-up leaves behind, given back once the portal is up.
//
// Building the window and loading its first page allocate and free a few
// megabytes in this process (the toolkit's style sheets and fonts, the
// engine's side of the first load, the stand-in and the rules). The C
// library keeps the freed pages for later allocations: it only returns the
// top of its heap by itself, and only past a threshold. A student's window
// then carries about 2 MiB it will not need for a long time. So once the
// first page of the web has loaded, and the work that follows its load has
// settled, the heap is trimmed once: every wholly free page goes back to the
// system. Later allocations take fresh pages as they would have anyway; the
// engine's page and network processes manage their own memory.
//
// Map: load-changed is connected here, until the one trim is scheduled.

#include "web_context.hpp"
#include "window_features.hpp"

#include <malloc.h>

namespace shell::gtk {
namespace {

// Long enough for what the first load sets off in this process (the stand-in
// going, the engine's bookkeeping of the load) to have freed its memory.
constexpr guint settle_seconds = 1;

gboolean trim_heap(gpointer) noexcept {
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer) noexcept {
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    // The connecting page loading is still start-up; any other page (the
    // portal, or the page for an unreachable address) ends it.
    const char* address = webkit_web_view_get_uri(web_view);
    if (address != nullptr && is_packaged_page(web_view, address))
        return;
    g_timeout_add_seconds(settle_seconds, &trim_heap, nullptr);
    g_signal_handlers_disconnect_by_func(web_view, reinterpret_cast<gpointer>(&on_load_changed), nullptr);
}

}   // namespace

void give_back_start_up_heap(WebKitWebView* web_view) {
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}   // namespace shell::gtk
