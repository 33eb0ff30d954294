// Helpers shared by the window's features.

#include "window_features.hpp"

namespace shell::gtk {

namespace {
// Direction is set per widget, so this recurses; forall also reaches a container's internal
// children. Widgets added afterwards are missed, so call it once the tree is built.
void set_right_to_left(GtkWidget* widget, gpointer) noexcept {
    gtk_widget_set_direction(widget, GTK_TEXT_DIR_RTL);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), &set_right_to_left, nullptr);
}
}   // namespace

void lay_out_right_to_left(GtkWidget* widget) {
    set_right_to_left(widget, nullptr);
}

GtkWidget* add_bar(const WindowParts& parts, GtkMessageType type) {
    GtkWidget* bar = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), type);
    // Keeps the gtk_widget_show_all at the end of create_window from revealing the bar.
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_box_pack_start(parts.bars, bar, FALSE, FALSE, 0);
    return bar;
}

}   // namespace shell::gtk
