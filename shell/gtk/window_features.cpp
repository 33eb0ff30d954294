// Helpers shared by the window's features.

#include "window_features.hpp"

namespace shell::gtk {

std::optional<url::Url> kept_web_address(const KeepsAddress& keeps, const char* address) noexcept {
    if (!keeps || address == nullptr)
        return std::nullopt;
    try {
        std::optional<url::Url> parsed = url::parse(address);
        if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") || !keeps(*parsed))
            return std::nullopt;
        return parsed;
    } catch (...) {
        return std::nullopt;   // out of memory while parsing: treated as an address the window does not keep
    }
}

std::string fill(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, start)) {
        out.append(text.substr(start, at - start)).append(value);
        start = at + placeholder.size();
    }
    out.append(text.substr(start));
    return out;
}

namespace {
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
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_box_pack_start(parts.bars, bar, FALSE, FALSE, 0);
    return bar;
}

}   // namespace shell::gtk
