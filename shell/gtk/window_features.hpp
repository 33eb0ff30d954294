#pragma once
// The window and everything it attaches to its web view. create_window
// builds both and attaches each feature once; every feature keeps its state
// on the web view (or on the window), so it is freed with them. Where each
// one lives:
//
//   web_view_window.cpp    the window: placement, the bars above the page, the
//                          close request, and create_window, which attaches
//                          everything below in one place
//   window_title.cpp       the title, as the window manager reads it
//   navigation.cpp         the main frame's loads, followed by the shared
//                          tracker, which tells the features below in one
//                          fixed order; the navigation check, the content
//                          rules, the first load
//   open_elsewhere.cpp     the question before another application opens an address
//   downloads.cpp          downloads, and the navigations they follow from
//   unreachable_page.cpp   the Arabic page for an address that cannot be reached
//   crash_recovery.cpp     the bar and reload after the page's process stopped
//   permission_prompts.cpp permission requests, and notifications on the desktop
//   sign_in_prompt.cpp     user name and password requests
//   spelling.cpp           spelling in text fields, from the first caret in one
//   stand_in.cpp           the connecting page's look, drawn before the engine can
//   browser_keys.cpp, find_bar.cpp, print_dialog.cpp
//                          a browser's keys, the find bar, the print dialog
//   context_menu.cpp, file_chooser.cpp
//                          the engine's context menu and file chooser in Arabic
//
// Each attach_* is optional: an empty callable attaches nothing, and the web
// view then behaves as the engine does.

#include "common/main_frame_document.hpp"
#include "shell/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace shell::gtk {

// --- The window --------------------------------------------------------------

// Builds and shows the window. `on_closed` runs once when the window is
// destroyed.
GtkWidget* create_window(WebKitWebContext* web_context, WindowDescription description, std::function<void()> on_closed);

// The widgets the features attach to.
struct WindowParts {
    GtkWindow* window = nullptr;
    WebKitWebView* web_view = nullptr;
    GtkBox* bars = nullptr;   // above the web view: notices and prompts
};

// Gives `window` its title (window_title.cpp).
void set_window_title(GtkWindow* window, const std::string& title);

// A close request of `window` ends it even while a dialog holds the input.
void end_on_close_request(GtkWidget* window);

// Lays `widget` and everything inside it out right to left.
void lay_out_right_to_left(GtkWidget* widget);

// The one dialog of a kind that `window` has open, or null; the kind is a
// key of the caller's, a string that lives as long as the program. A page
// that asks for many such dialogs in a row gets one.
GtkWidget* open_dialog(GtkWidget* window, const char* kind) noexcept;
// Notes `dialog` as `window`'s open dialog of `kind` until the dialog goes,
// however it goes.
void note_open_dialog(GtkWidget* window, const char* kind, GtkWidget* dialog);

// A bar above the web view, hidden until shown: a wrapping message and the
// buttons its owner adds.
struct Bar {
    GtkWidget* bar = nullptr;
    GtkWidget* message = nullptr;
};
Bar add_bar(const WindowParts& parts, GtkMessageType type);

// --- The main frame's document (navigation.cpp) ----------------------------

// Starts the web view's one tracker of its main frame's loads, which tells
// the features of each step. Attached before every feature that reads it.
void follow_main_frame_document(WebKitWebView* web_view, KeepsAddress keeps);
// The web view's tracker; null when it has none.
const MainFrameDocument* main_frame_document(WebKitWebView* web_view) noexcept;

// What the tracker tells each feature: a step of the main frame's load, after
// it has followed the step in `document`. A feature that is not attached
// ignores it.
void downloads_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept;
void navigation_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept;
void unreachable_pages_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept;
void crash_recovery_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept;
void permission_prompts_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept;
void stand_in_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept;
void start_up_heap_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept;

// A decision on the way of a navigation (decide-policy): the downloads only
// note it; the navigation check decides, TRUE when it did.
void downloads_note_decision(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type) noexcept;
gboolean navigation_decide(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                           WebKitPolicyDecisionType type) noexcept;

// A main-frame load failed. Each answers TRUE when the failure is its own,
// which keeps the engine's error page away.
gboolean navigation_take_failure(WebKitWebView* web_view, const char* failing_uri, const GError* error) noexcept;
gboolean unreachable_pages_take_failure(WebKitWebView* web_view, const MainFrameDocument& document,
                                        const char* failing_uri, const GError* error) noexcept;
gboolean unreachable_pages_take_tls_failure(WebKitWebView* web_view, const MainFrameDocument& document,
                                            const char* failing_uri) noexcept;

// --- Navigation (navigation.cpp, open_elsewhere.cpp) -------------------------

// Until its rules are in place, the web view's main-frame navigations wait,
// undecided, so that even the first address cannot leave.
void attach_navigation_check(WebKitWebView* web_view, const std::optional<AllowedHosts>& allowed_hosts);

// Addresses the window cannot show (mailto:, tel:, an application's own
// scheme) go to the desktop's application for their scheme, but only after
// the student said yes to a question, over `over`'s window, naming the
// application and the address. Without an application for the scheme, or
// while that window's question is still open, nothing happens.
void offer_to_open_elsewhere(GtkWidget* over, const std::string& address);

// --- Downloads (downloads.cpp) -----------------------------------------------

// `allowed_hosts` are the hosts the window may show, whose frames download as
// the page's own.
void attach_download_handler(WebKitWebView* web_view, DownloadNoticeHandler handler, AllowedHosts allowed_hosts);
// The user's Downloads folder as the desktop's XDG user-dirs file names it;
// absent when the entry is not set: GLib does not fall back to a folder the
// user never chose for it.
std::optional<std::filesystem::path> xdg_downloads_folder();

// --- The page's troubles (unreachable_page.cpp, crash_recovery.cpp) ----------

void attach_unreachable_pages(const WindowParts& parts);
// When the window shows the page for an unreachable address, tries that
// address again now and answers true.
bool retry_if_unreachable(WebKitWebView* web_view) noexcept;
void attach_crash_recovery(const WindowParts& parts);

// --- Requests of the page (permission_prompts.cpp, sign_in_prompt.cpp) ------

void attach_permission_prompts(const WindowParts& parts);
void attach_sign_in_prompts(const WindowParts& parts);

// --- Before the engine draws (stand_in.cpp) ----------------------------------

// The web view inside an overlay, which it returns for the window to hold.
// When `first_address` is a packaged page of the local origin (the
// connecting page) or a web address, the overlay shows a stand-in of the
// toolkit's own in the connecting page's look, with `title`, until a
// document other than a packaged page is committed.
GtkWidget* attach_stand_in(WebKitWebView* web_view, const std::string& title, const std::string& first_address);

// --- After start-up (start_up_heap.cpp) ---------------------------------------

// Gives the heap's free pages back to the system once, a moment after the
// web view's first page other than a packaged one has loaded.
void give_back_start_up_heap(WebKitWebView* web_view);

// --- Spelling (spelling.cpp) --------------------------------------------------

// Switches the engine's Arabic and English spelling on when a text field of
// the web view first has the caret.
void attach_spelling(WebKitWebView* web_view);

// --- A browser's keys, find and print ----------------------------------------

void attach_browser_keys(const WindowParts& parts);
void attach_find_bar(const WindowParts& parts);
// Shows the find bar and gives it the keyboard.
void open_find_bar(WebKitWebView* web_view) noexcept;
void attach_print_dialog(const WindowParts& parts);

// The engine's context menu names its items in Arabic (context_menu.cpp).
void attach_arabic_context_menu(WebKitWebView* web_view);
// A file input opens the toolkit's file chooser under an Arabic title
// (file_chooser.cpp).
void attach_arabic_file_chooser(WebKitWebView* web_view);
// Opens the print dialog, modal on `window`, for the page or `operation`.
void print_page(GtkWindow* window, WebKitWebView* web_view, WebKitPrintOperation* operation) noexcept;

}   // namespace shell::gtk
