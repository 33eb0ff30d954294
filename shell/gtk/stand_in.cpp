// Something Arabic in the window at once, before the engine can draw.
//
// The window's first document (the portal, or the connecting page of the
// local origin in a build that opens on it) is drawn by the engine only once
// its page process has started and laid it out: on a busy machine more than
// a second after launch, about when a bare window would send its first
// request. Until then the window would be blank. So the window shows a stand-in of its own, drawn by the toolkit as
// soon as the window maps: the connecting page's navy, the window's title
// and the connecting page's words. It covers the web view only until a
// document other than a packaged page of the local origin is committed (the
// portal, or the page for an unreachable address): a connecting page under
// it looks the same, and what comes next is never hidden. A page process
// that ends takes it away too, so that nothing hides the engine's own state.
//
// Map: attach_stand_in lays the stand-in over the web view; the steps of the
// main frame's loads reach it through the web view's tracker
// (navigation.cpp) as stand_in_follow.

#include "common/arabic_texts.hpp"
#include "glib_ptr.hpp"
#include "common/local_pages.hpp"
#include "common/stand_in_look.hpp"
#include "web_context.hpp"
#include "window_features.hpp"

#include <cstdio>
#include <string>
#include <string_view>

namespace shell::gtk {
namespace {

// The stand-in's look as the toolkit's style sheet.
std::string stand_in_css() {
    using namespace shell::stand_in;
    char css[256];
    std::snprintf(css, sizeof css,
                  "box { background-color: #%02x%02x%02x; color: #%02x%02x%02x; font-family: %s, sans-serif; }"
                  "label.heading { font-size: %d%%; font-weight: bold; }",
                  background.red, background.green, background.blue, text.red, text.green, text.blue, font_family,
                  heading_percent);
    return css;
}

// Without a compositor the toolkit uploads what it draws to the X server
// through shared memory, and takes a block of it back only once it knows
// that the server has read it, which it learns from the next answer or event
// the server sends. Nothing comes between the redraw that takes the
// stand-in away and the engine's first paint of the new page some 60 ms
// later, so that paint would take a second window-sized block: 4 MiB more
// of the machine's memory, for as long as the window lives. One round trip
// after the redraw lets the paint reuse the block.
void sync_after_paint(GdkFrameClock* clock, gpointer display) noexcept {
    gdk_display_sync(GDK_DISPLAY(display));
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&sync_after_paint), display);
}

void take_away(GtkWidget* stand_in) noexcept {
    GtkWidget* window = gtk_widget_get_toplevel(stand_in);
    gtk_widget_destroy(stand_in);
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(window))
        g_signal_connect(clock, "after-paint", G_CALLBACK(sync_after_paint), gtk_widget_get_display(window));
}

constexpr char stand_in_key[] = "sorvel-stand-in";

// The stand-in over `web_view`, held weakly: null once it went.
GtkWidget** stand_in_slot(WebKitWebView* web_view) noexcept {
    return static_cast<GtkWidget**>(g_object_get_data(G_OBJECT(web_view), stand_in_key));
}

void hold_weakly(WebKitWebView* web_view, GtkWidget* stand_in) {
    auto* slot = new GtkWidget*(stand_in);
    g_object_add_weak_pointer(G_OBJECT(stand_in), reinterpret_cast<gpointer*>(slot));
    g_object_set_data_full(G_OBJECT(web_view), stand_in_key, slot, [](gpointer data) {
        auto* held = static_cast<GtkWidget**>(data);
        if (*held != nullptr)
            g_object_remove_weak_pointer(G_OBJECT(*held), reinterpret_cast<gpointer*>(held));
        delete held;
    });
}

GtkWidget* label_with(const std::string& text, const char* style_class, GtkCssProvider* css) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    if (style_class != nullptr)
        gtk_style_context_add_class(gtk_widget_get_style_context(label), style_class);
    gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return label;
}

}   // namespace

GtkWidget* attach_stand_in(WebKitWebView* web_view, const std::string& title, const std::string& first_address) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(web_view));
    // Only a window that opens on a packaged page, or on the web, has one:
    // either way it goes with the first document that is neither.
    if (!opens_behind_stand_in(packaged_pages(webkit_web_view_get_context(web_view)), local_origin, first_address))
        return overlay;

    auto css = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), stand_in_css().c_str(), -1, nullptr);
    GtkWidget* stand_in = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_style_context_add_provider(gtk_widget_get_style_context(stand_in), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_widget_set_valign(stand_in, GTK_ALIGN_FILL);
    gtk_widget_set_halign(stand_in, GTK_ALIGN_FILL);
    GtkWidget* words = gtk_box_new(GTK_ORIENTATION_VERTICAL, shell::stand_in::gap);
    gtk_widget_set_valign(words, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(words, TRUE);
    gtk_box_pack_start(GTK_BOX(words), label_with(title, "heading", css.get()), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(words), label_with(std::string(texts::connecting), nullptr, css.get()), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(stand_in), words, TRUE, TRUE, 0);
    lay_out_right_to_left(stand_in);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), stand_in);
    // A click or a key meant for the page reaches it.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), stand_in, TRUE);

    hold_weakly(web_view, stand_in);
    return overlay;
}

void stand_in_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept {
    GtkWidget** stand_in = stand_in_slot(web_view);
    if (stand_in == nullptr || *stand_in == nullptr)
        return;
    const bool leaves = step == LoadStep::page_process_ended ||
                        (step == LoadStep::committed && !is_packaged_page(web_view, document.committed_address()));
    if (leaves)
        take_away(*stand_in);   // its weak pointer turns null with it
}

}   // namespace shell::gtk
