// Notifications of the pages, shown on the desktop.
//
// The engine shows them itself, through the desktop's notification service,
// and tells the page when one is clicked. What it does not do is bring the
// window forward, which a student who clicks a notice of the portal expects:
// this adds that. Only pages the student allowed to notify get this far.

#include "window_features.hpp"

namespace shell::gtk {
namespace {

void on_clicked(WebKitNotification*, gpointer window) noexcept {
    // No event of this program led here, so the current time stands in for
    // the click's own.
    gtk_window_present_with_time(GTK_WINDOW(window), GDK_CURRENT_TIME);
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer window) noexcept {
    // Tied to the window's life: a click after the window is gone does nothing.
    g_signal_connect_object(notification, "clicked", G_CALLBACK(on_clicked), window, G_CONNECT_DEFAULT);
    return FALSE;   // the engine shows it
}

}   // namespace

void attach_desktop_notifications(const WindowParts& parts) {
    g_signal_connect(parts.web_view, "show-notification", G_CALLBACK(on_show_notification), parts.window);
}

}   // namespace shell::gtk
