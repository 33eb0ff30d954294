// One top-level window filled by one web view, built from a description.
//
// Map of this file: placement (centring on the primary display's work area);
// the bars above the page and the right-to-left layout the features use;
// the close request; the web view with its document-start scripts; and
// create_window, which attaches every feature of the web view in one place.
//
// Closing a window ends it, whatever dialog is open. A modal dialog holds the
// toolkit's input grab for its window group, and the toolkit then drops the
// window manager's close request for every other window of the group, the
// program's windows included: the student's close would do nothing. The
// toolkit takes one event handler per process, so the program's events all
// pass through this one. It finds the window a close request is for through
// the toolkit's own link from the native window to its widget, and destroys
// it before the grab is looked at when that window is marked as ending on its
// close request; destroying the last window ends the run loop. Every other
// event goes on as usual.

#include "glib_ptr.hpp"
#include "window_features.hpp"

#include "common/address_road.hpp"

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

void set_right_to_left(GtkWidget* widget, gpointer) noexcept {
    gtk_widget_set_direction(widget, GTK_TEXT_DIR_RTL);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), &set_right_to_left, nullptr);
}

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

// Where a dialog notes its kind, for the window to forget it by.
constexpr const char* dialog_kind_key = "sorvel-dialog-kind";

void forget_open_dialog(GtkWidget* dialog, gpointer window) noexcept {
    if (const auto* kind = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), dialog_kind_key)))
        g_object_set_data(G_OBJECT(window), kind, nullptr);
}

GObjectPtr<WebKitUserContentManager> content_manager_with_scripts(const WindowDescription& description) {
    auto manager = adopt(webkit_user_content_manager_new());
    for (const DocumentStartScript& script : description.document_start_scripts) {
        WebKitUserScript* user_script = webkit_user_script_new(
            script.source.c_str(),
            script.linux_main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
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

void lay_out_right_to_left(GtkWidget* widget) {
    set_right_to_left(widget, nullptr);
}

GtkWidget* open_dialog(GtkWidget* window, const char* kind) noexcept {
    return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kind));
}

void note_open_dialog(GtkWidget* window, const char* kind, GtkWidget* dialog) {
    g_object_set_data(G_OBJECT(window), kind, dialog);
    g_object_set_data(G_OBJECT(dialog), dialog_kind_key, const_cast<char*>(kind));
    g_signal_connect_object(dialog, "destroy", G_CALLBACK(forget_open_dialog), window, G_CONNECT_DEFAULT);
}

Bar add_bar(const WindowParts& parts, GtkMessageType type) {
    Bar added{.bar = gtk_info_bar_new(), .message = gtk_label_new(nullptr)};
    gtk_info_bar_set_message_type(GTK_INFO_BAR(added.bar), type);
    gtk_widget_set_no_show_all(added.bar, TRUE);
    gtk_label_set_line_wrap(GTK_LABEL(added.message), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(added.bar))), added.message);
    gtk_widget_show(added.message);
    gtk_box_pack_start(parts.bars, added.bar, FALSE, FALSE, 0);
    return added;
}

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

GtkWidget* create_window(WebKitWebContext* web_context, WindowDescription description,
                         std::function<void()> on_closed) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    set_window_title(GTK_WINDOW(window), description.title);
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

    // The tracker of the current document comes first: the features read
    // it, and it tells them of each load in its own fixed order, so the order
    // of the attachments below does not matter to them. The navigation check
    // comes next, since the first navigation waits for its rules: they load
    // from the cache while the rest of the window is built.
    follow_main_frame_document(web_view, keeps_address_of(description.allowed_hosts));
    attach_navigation_check(web_view, description.allowed_hosts);
    // Then the first address, so that the engine starts its page process
    // while the rest of the window is built. The signals of the load (its
    // navigation question, its progress) come from the page process through
    // the main loop, which this function does not return to before every
    // feature is attached; the navigation itself waits for the rules.
    webkit_web_view_load_uri(web_view, description.first_address.href().c_str());

    // Bars for notices and prompts sit above the web view, which fills the rest.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bars = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), bars, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(column), attach_stand_in(web_view, description.title, description.first_address.href()),
                     TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    const WindowParts parts{GTK_WINDOW(window), web_view, GTK_BOX(bars)};

    // Every other attachment of the web view, each with its state owned by
    // the web view.
    attach_download_handler(web_view, std::move(description.download_handler),
                            description.allowed_hosts.value_or(AllowedHosts{}));
    attach_unreachable_pages(parts);
    attach_crash_recovery(parts);
    attach_find_bar(parts);
    attach_browser_keys(parts);
    attach_print_dialog(parts);
    attach_arabic_context_menu(parts.web_view);
    attach_arabic_file_chooser(parts.web_view);
    attach_sign_in_prompts(parts);
    attach_permission_prompts(parts);
    attach_spelling(parts.web_view);
    give_back_start_up_heap(parts.web_view);
    end_on_close_request(window);

    g_signal_connect_data(
        window, "destroy", G_CALLBACK(on_window_destroyed), new ClosedNotice{std::move(on_closed)},
        [](gpointer data, GClosure*) { delete static_cast<ClosedNotice*>(data); }, G_CONNECT_DEFAULT);

    if (description.centred)
        centre_on_primary_work_area(GTK_WINDOW(window), description.inner_size.value_or(LogicalSize{}));

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(web_view));
    return window;
}

}   // namespace shell::gtk
