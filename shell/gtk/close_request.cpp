// Closing the main window ends the program, whatever dialog is open.
//
// A modal dialog holds the toolkit's input grab for its window group, and the
// toolkit then drops the window manager's close request for every other
// window of the group, the main window included: the student's close would do
// nothing. The program's events pass through this one handler, which sees the
// close request of the main window before the grab does and destroys the
// window, which ends the run loop. Every other event goes on as usual.

#include "window_features.hpp"

namespace shell::gtk {
namespace {

GtkWidget* main_window = nullptr;   // cleared by GLib when the window goes

void dispatch(GdkEvent* event, gpointer) noexcept {
    if (event->type == GDK_DELETE && main_window != nullptr &&
        event->any.window == gtk_widget_get_window(main_window)) {
        gtk_widget_destroy(main_window);
        return;
    }
    gtk_main_do_event(event);
}

}   // namespace

void end_on_close_request(GtkWidget* window) {
    main_window = window;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&main_window));
    gdk_event_handler_set(&dispatch, nullptr, nullptr);
}

}   // namespace shell::gtk
