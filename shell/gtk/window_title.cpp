// A window's title, written so that an Arabic one costs no more than an
// English one.
//
// Under X11 the toolkit writes a title beyond Latin-1 into WM_NAME and
// WM_ICON_NAME as compound text. The conversion starts Xlib's locale
// machinery and its charset tables, about 0.3 MiB of the main process for
// two legacy properties that window managers read only when the UTF-8
// ones are missing. So under X11 the window keeps no toolkit title; once it
// has its X window, all four properties get the UTF-8 title, with
// UTF8_STRING as the type of the legacy two, which Xlib's own readers
// convert (as other toolkits write them). Screen readers get it as the
// window's accessible name. Elsewhere the toolkit writes the title.

#include "window_features.hpp"

#include <gdk/gdkx.h>

#include <cstring>

namespace shell::gtk {
namespace {

constexpr char title_key[] = "shell-x11-title";

void write_utf8_title(GdkWindow* window, const char* title) {
    const auto length = static_cast<int>(std::strlen(title));
    const GdkAtom utf8_string = gdk_atom_intern_static_string("UTF8_STRING");
    for (const char* property : {"_NET_WM_NAME", "WM_NAME", "_NET_WM_ICON_NAME", "WM_ICON_NAME"})
        gdk_property_change(window, gdk_atom_intern_static_string(property), utf8_string, 8, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar*>(title), length);
}

void on_realize(GtkWidget* widget, gpointer) noexcept {
    const auto* title = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), title_key));
    if (title != nullptr)
        write_utf8_title(gtk_widget_get_window(widget), title);
}

}   // namespace

void set_window_title(GtkWindow* window, const std::string& title) {
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
        gtk_window_set_title(window, title.c_str());
        return;
    }
    if (g_object_get_data(G_OBJECT(window), title_key) == nullptr)
        g_signal_connect(window, "realize", G_CALLBACK(on_realize), nullptr);
    g_object_set_data_full(G_OBJECT(window), title_key, g_strdup(title.c_str()), g_free);
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(window)), title.c_str());
    if (gtk_widget_get_realized(GTK_WIDGET(window)))
        write_utf8_title(gtk_widget_get_window(GTK_WIDGET(window)), title.c_str());
}

}   // namespace shell::gtk
