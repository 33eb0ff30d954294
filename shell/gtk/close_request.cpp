// Closing a window ends it, whatever dialog is open.
//
// A modal dialog holds the toolkit's input grab for its window group, and the
// toolkit then drops the window manager's close request for every other
// window of the group, the program's windows included: the student's close
// would do nothing. The toolkit takes one event handler per process, so the
// program's events all pass through this one. It finds the window a close
// request is for through the toolkit's own link from the native window to its
// widget, and destroys it before the grab is looked at when that window is
// marked as ending on its close request; destroying the last window ends the
// run loop. Every other event goes on as usual.

#include "window_features.hpp"

namespace shell::gtk {
namespace {

constexpr const char* ends_on_close_key = "sorvel-ends-on-close-request";

// The window of the program that `event` asks to close, when it is marked.
GtkWidget* window_ending_on(const GdkEvent* event) noexcept {
    if (event->type != GDK_DELETE || event->any.window == nullptr)
        return nullptr;
    gpointer owner = nullptr;
    gdk_window_get_user_data(event->any.window, &owner);
    if (owner == nullptr || !GTK_IS_WINDOW(owner) || g_object_get_data(G_OBJECT(owner), ends_on_close_key) == nullptr)
        return nullptr;
    return GTK_WIDGET(owner);
}

void dispatch(GdkEvent* event, gpointer) noexcept {
    if (GtkWidget* window = window_ending_on(event)) {
        gtk_widget_destroy(window);
        return;
    }
    gtk_main_do_event(event);
}

}   // namespace

void end_on_close_request(GtkWidget* window) {
    // The mark goes with the window; a close request for a window that is
    // gone finds no widget.
    g_object_set_data(G_OBJECT(window), ends_on_close_key, GINT_TO_POINTER(TRUE));
    static const bool handler_set = [] {
        gdk_event_handler_set(&dispatch, nullptr, nullptr);
        return true;
    }();
    (void)handler_set;
}

}   // namespace shell::gtk
