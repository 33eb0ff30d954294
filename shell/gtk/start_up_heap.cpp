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
// Map: the steps of the main frame's loads reach this file through the web
// view's tracker (navigation.cpp) as start_up_heap_follow, until the
// one trim is scheduled.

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

// Set on the web view until the one trim is scheduled.
constexpr char waiting_key[] = "sorvel-start-up-heap";

}   // namespace

void give_back_start_up_heap(WebKitWebView* web_view) {
    g_object_set_data(G_OBJECT(web_view), waiting_key, GINT_TO_POINTER(1));
}

void start_up_heap_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept {
    if (step != LoadStep::finished || g_object_get_data(G_OBJECT(web_view), waiting_key) == nullptr)
        return;
    // The connecting page loading is still start-up; any other page (the
    // portal, or the page for an unreachable address) ends it.
    if (is_packaged_page(web_view, document.committed_address()))
        return;
    g_timeout_add_seconds(settle_seconds, &trim_heap, nullptr);
    g_object_set_data(G_OBJECT(web_view), waiting_key, nullptr);
}

}   // namespace shell::gtk
