// One top-level window filled by one web view, built from a description.
//
// Map of this file: placement (centring on the primary display's work area),
// the web view with its document-start scripts, and create_window, which
// wires every attachment of the web view in one place.

#include "web_view_window.hpp"

#include "attachments.hpp"
#include "download_source_watch.hpp"
#include "glib_ptr.hpp"
#include "window_features.hpp"

#include <gtk/gtk.h>

namespace shell::gtk {
namespace {

GdkRectangle primary_work_area() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);   // no primary declared: the first one is it
    GdkRectangle area{0, 0, 0, 0};
    if (monitor != nullptr)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

// Places the window, frame and title bar included, in the middle of the
// primary display's work area. With the default gravity the window manager
// puts the top-left corner of the frame where the window was asked to be.
void move_frame_to_centre(GtkWindow* window, int frame_width, int frame_height) {
    GdkRectangle area = primary_work_area();
    if (area.width <= 0 || area.height <= 0)
        return;
    gtk_window_move(window, area.x + (area.width - frame_width) / 2, area.y + (area.height - frame_height) / 2);
}

// The frame's size is only known once the window manager has framed the
// window, so the first placement assumes no frame and this corrects it as
// soon as the window is mapped, before anything has been drawn into it.
gboolean recentre_with_frame(GtkWidget* widget, GdkEvent*, gpointer) noexcept {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
    move_frame_to_centre(GTK_WINDOW(widget), frame.width, frame.height);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&recentre_with_frame), nullptr);
    return GDK_EVENT_PROPAGATE;
}

void centre_on_primary_work_area(GtkWindow* window, LogicalSize inner_size) {
    move_frame_to_centre(window, inner_size.width, inner_size.height);
    g_signal_connect(window, "map-event", G_CALLBACK(recentre_with_frame), nullptr);
}

void apply_minimum_size(GtkWindow* window, const WindowDescription& description) {
    if (!description.min_inner_width && !description.min_inner_height)
        return;
    GdkGeometry geometry{};
    // Each limit stands on its own; the other axis may shrink freely.
    geometry.min_width = description.min_inner_width.value_or(1);
    geometry.min_height = description.min_inner_height.value_or(1);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

GObjectPtr<WebKitUserContentManager> content_manager_with_scripts(const WindowDescription& description) {
    auto manager = adopt(webkit_user_content_manager_new());
    for (const DocumentStartScript& script : description.document_start_scripts) {
        WebKitUserScript* user_script = webkit_user_script_new(
            script.source.c_str(),
            script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager.get(), user_script);
        webkit_user_script_unref(user_script);
    }
    return manager;
}

struct ClosedNotice {
    std::function<void()> on_closed;
};

void on_window_destroyed(GtkWidget*, gpointer data) noexcept {
    auto* notice = static_cast<ClosedNotice*>(data);
    if (notice->on_closed)
        notice->on_closed();
}

}   // namespace

GtkWidget* create_window(WebKitWebContext* web_context, WindowDescription description,
                         std::function<void()> on_closed) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), description.title.c_str());
    if (description.inner_size)
        gtk_window_set_default_size(GTK_WINDOW(window), description.inner_size->width, description.inner_size->height);
    apply_minimum_size(GTK_WINDOW(window), description);
    gtk_widget_set_name(window, description.label.c_str());

    auto content_manager = content_manager_with_scripts(description);
    auto* web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                  "user-content-manager", content_manager.get(), nullptr));
    // An online class needs the camera and microphone, and a live connection
    // to carry them, as a browser gives by default; the student is still asked
    // before any device opens.
    WebKitSettings* settings = webkit_web_view_get_settings(web_view);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
    // Bars for notices and prompts sit above the web view, which fills the rest.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bars = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), bars, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(column), GTK_WIDGET(web_view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    const WindowParts parts{GTK_WINDOW(window), web_view, GTK_BOX(bars)};

    // Every signal of the web view is wired here, and each attachment's state
    // is owned by the web view. The download watch only looks at navigation
    // decisions, so it comes before the check that makes them. The navigation
    // check connects next: the page for unreachable addresses only sees the
    // failures it lets through.
    watch_download_sources(web_view, description.navigation_allowed_hosts);
    attach_navigation_check(web_view, std::move(description.navigation_check), description.navigation_allowed_hosts);
    attach_download_handler(web_view, std::move(description.download_handler));
    attach_unreachable_pages(parts, description.keeps_address);
    attach_crash_recovery(parts);
    attach_find_bar(parts);
    attach_browser_keys(parts);
    attach_print_dialog(parts);
    attach_sign_in_prompts(parts, description.keeps_address);
    attach_permission_prompts(parts, description.keeps_address);
    attach_desktop_notifications(parts);
    end_on_close_request(window);

    g_signal_connect_data(
        window, "destroy", G_CALLBACK(on_window_destroyed), new ClosedNotice{std::move(on_closed)},
        [](gpointer data, GClosure*) { delete static_cast<ClosedNotice*>(data); }, G_CONNECT_DEFAULT);

    if (description.centred)
        centre_on_primary_work_area(GTK_WINDOW(window), description.inner_size.value_or(LogicalSize{}));

    load_first_address(web_view, description.first_address.href());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(web_view));
    return window;
}

}   // namespace shell::gtk
