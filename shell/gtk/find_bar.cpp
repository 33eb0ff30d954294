// The find bar: Ctrl+F opens it above the page, laid out right to left with
// Arabic labels. Typing searches as you type; Enter goes to the next match,
// Shift+Enter to the previous one, Escape closes the bar and gives the
// keyboard back to the page.
//
// Map of the signals: the entry's search-changed (search as you type) and
// key-press-event (Enter, Shift+Enter, Escape), the buttons' clicked, and
// the engine's find controller's counted-matches and failed-to-find-text
// (the count beside the entry). Ctrl+F reaches open_find_bar from
// browser_keys.cpp.
//
// The count comes from a count of its own after every search and every
// step: the engine's found-text counts the matches only when a search
// starts, and says 1 after each step to the next or previous match.

#include "common/arabic_texts.hpp"
#include "window_features.hpp"

#include <gdk/gdkkeysyms.h>

#include <string>

namespace shell::gtk {
namespace {

// The ceiling handed to the engine with each search, so that a very common word on a long page
// cannot make the counting run without bound.
constexpr guint most_matches_counted = 1000;

// One per web view, which owns it through its object data. The struct itself holds plain borrowed
// pointers and takes no reference on any of them.
struct FindBar {
    WebKitWebView* web_view = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* count = nullptr;
};

// Null for a web view that attach_find_bar was never called on; open_find_bar relies on this.
FindBar* find_bar_of(WebKitWebView* web_view) noexcept {
    return static_cast<FindBar*>(g_object_get_data(G_OBJECT(web_view), "sorvel-find-bar"));
}

WebKitFindController* finder(const FindBar& bar) noexcept {
    return webkit_web_view_get_find_controller(bar.web_view);
}

constexpr guint32 find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The searched text, or null when the entry is empty.
const char* searched_text(const FindBar& bar) noexcept {
    const char* text = gtk_entry_get_text(GTK_ENTRY(bar.entry));
    return text == nullptr || *text == '\0' ? nullptr : text;
}

void count_matches(FindBar& bar) noexcept {
    if (const char* text = searched_text(bar))
        webkit_find_controller_count_matches(finder(bar), text, find_options, most_matches_counted);
}

void search(FindBar& bar) noexcept {
    const char* text = searched_text(bar);
    if (text == nullptr) {
        webkit_find_controller_search_finish(finder(bar));
        gtk_label_set_text(GTK_LABEL(bar.count), "");
        return;
    }
    webkit_find_controller_search(finder(bar), text, find_options, most_matches_counted);
    count_matches(bar);
}

void step(FindBar& bar, bool backwards) noexcept {
    if (backwards)
        webkit_find_controller_search_previous(finder(bar));
    else
        webkit_find_controller_search_next(finder(bar));
    count_matches(bar);   // the page may have changed since the search
}

// The entry keeps its text, so the next opening can offer it again.
void close_bar(FindBar& bar) noexcept {
    webkit_find_controller_search_finish(finder(bar));
    gtk_widget_hide(bar.bar);
    gtk_widget_grab_focus(GTK_WIDGET(bar.web_view));
}

// GTK sends this signal a short moment after the last change, so fast typing does not start a
// search for each letter.
void on_search_changed(GtkSearchEntry*, gpointer data) noexcept {
    search(*static_cast<FindBar*>(data));
}

gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    auto& bar = *static_cast<FindBar*>(data);
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: step(bar, (event->state & GDK_SHIFT_MASK) != 0); return GDK_EVENT_STOP;
    case GDK_KEY_Escape: close_bar(bar); return GDK_EVENT_STOP;
    default: return GDK_EVENT_PROPAGATE;
    }
}

void on_not_found(WebKitFindController*, gpointer data) noexcept {
    gtk_label_set_text(GTK_LABEL(static_cast<FindBar*>(data)->count), std::string(texts::find_no_match).c_str());
}

// Beyond the most it counts, the engine answers G_MAXUINT.
void on_counted(WebKitFindController* controller, guint matches, gpointer data) noexcept {
    auto& bar = *static_cast<FindBar*>(data);
    if (searched_text(bar) == nullptr)
        return;   // a count that arrives after the entry was emptied
    if (matches == 0) {
        on_not_found(controller, data);
        return;
    }
    try {
        const std::string text =
            matches > most_matches_counted
                ? texts::fill(texts::find_many_matches, "{count}", std::to_string(most_matches_counted))
                : texts::fill(texts::find_match_count, "{count}", std::to_string(matches));
        gtk_label_set_text(GTK_LABEL(bar.count), text.c_str());
    } catch (...) {
        // Out of memory for a label: the old count stays.
    }
}

void on_previous(GtkButton*, gpointer data) noexcept {
    step(*static_cast<FindBar*>(data), true);
}
void on_next(GtkButton*, gpointer data) noexcept {
    step(*static_cast<FindBar*>(data), false);
}
void on_close(GtkButton*, gpointer data) noexcept {
    close_bar(*static_cast<FindBar*>(data));
}

GtkWidget* button(const char* label, GCallback handler, FindBar* bar) {
    GtkWidget* widget = gtk_button_new_with_label(label);
    g_signal_connect(widget, "clicked", handler, bar);
    return widget;
}

}   // namespace

void attach_find_bar(const WindowParts& parts) {
    auto* bar = new FindBar{.web_view = parts.web_view};
    g_object_set_data_full(G_OBJECT(parts.web_view), "sorvel-find-bar", bar,
                           [](gpointer data) { delete static_cast<FindBar*>(data); });

    bar->bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(bar->bar), 4);
    bar->entry = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(bar->entry), std::string(texts::find_placeholder).c_str());
    gtk_entry_set_width_chars(GTK_ENTRY(bar->entry), 30);
    bar->count = gtk_label_new(nullptr);
    gtk_box_pack_start(GTK_BOX(bar->bar), bar->entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar->bar),
                       button(std::string(texts::find_previous).c_str(), G_CALLBACK(on_previous), bar), FALSE, FALSE,
                       0);
    gtk_box_pack_start(GTK_BOX(bar->bar), button(std::string(texts::find_next).c_str(), G_CALLBACK(on_next), bar),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar->bar), bar->count, FALSE, FALSE, 6);
    gtk_box_pack_end(GTK_BOX(bar->bar), button(std::string(texts::find_close).c_str(), G_CALLBACK(on_close), bar),
                     FALSE, FALSE, 0);
    gtk_widget_show_all(bar->bar);
    gtk_widget_hide(bar->bar);
    gtk_widget_set_no_show_all(bar->bar, TRUE);
    gtk_box_pack_end(parts.bars, bar->bar, FALSE, FALSE, 0);
    lay_out_right_to_left(bar->bar);

    g_signal_connect(bar->entry, "search-changed", G_CALLBACK(on_search_changed), bar);
    g_signal_connect(bar->entry, "key-press-event", G_CALLBACK(on_entry_key), bar);
    WebKitFindController* controller = webkit_web_view_get_find_controller(parts.web_view);
    g_signal_connect(controller, "counted-matches", G_CALLBACK(on_counted), bar);
    g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(on_not_found), bar);
}

void open_find_bar(WebKitWebView* web_view) noexcept {
    FindBar* bar = find_bar_of(web_view);
    if (bar == nullptr)
        return;
    // On a bar that is already open this changes nothing, and the steps below just return the
    // keyboard to the entry.
    gtk_widget_show(bar->bar);
    gtk_widget_grab_focus(bar->entry);
    // From 0 to -1 selects the whole text, so typing replaces the old search.
    gtk_editable_select_region(GTK_EDITABLE(bar->entry), 0, -1);
    // Closing ended the search, and unchanged text sends no search-changed, so the kept text has
    // to be searched for again here.
    search(*bar);
}

}   // namespace shell::gtk
