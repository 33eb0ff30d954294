#pragma once
// What the window adds around its web view for the student: each feature
// lives in a file of its own and is attached once, from create_window.

#include "shell/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace shell::gtk {

// The widgets the features attach to. Every feature keeps its state on the
// web view (or on a widget of its own), so it is freed with the window.
struct WindowParts {
    GtkWindow* window = nullptr;
    WebKitWebView* web_view = nullptr;
    GtkBox* bars = nullptr;   // above the web view: notices and prompts
};

void attach_crash_recovery(const WindowParts& parts);
void attach_unreachable_pages(const WindowParts& parts, KeepsAddress keeps);
// When the window shows the page for an unreachable address, tries that
// address again now and answers true.
bool retry_if_unreachable(WebKitWebView* web_view) noexcept;
void attach_browser_keys(const WindowParts& parts);
void attach_find_bar(const WindowParts& parts);
void attach_print_dialog(const WindowParts& parts);

// Shows the find bar and gives it the keyboard.
void open_find_bar(WebKitWebView* web_view) noexcept;
// Opens the print dialog, modal on `window`, for the page or `operation`.
void print_page(GtkWindow* window, WebKitWebView* web_view, WebKitPrintOperation* operation) noexcept;
void attach_permission_prompts(const WindowParts& parts, KeepsAddress keeps);
void attach_desktop_notifications(const WindowParts& parts);
void attach_sign_in_prompts(const WindowParts& parts, KeepsAddress keeps);

// A close request of `window` ends it even while a dialog holds the input.
void end_on_close_request(GtkWidget* window);

// Lays `widget` and everything inside it out right to left.
void lay_out_right_to_left(GtkWidget* widget);

// A bar above the web view: a message and buttons, hidden until shown.
GtkWidget* add_bar(const WindowParts& parts, GtkMessageType type);

}   // namespace shell::gtk
