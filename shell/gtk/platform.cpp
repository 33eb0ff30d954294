// Desktop services outside the window: the default handler for addresses and
// the images embedded in the executable.

#include "glib_ptr.hpp"
#include "web_context.hpp"
#include "common/hand_off_limit.hpp"
#include "shell/platform.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstring>
#include <string>
#include <vector>

namespace shell {
namespace {

void on_default_handler_launched(GObject*, GAsyncResult* result, gpointer) noexcept {
    gtk::GErrorOwner error;
    // Fire and forget: a handler that fails to start has nobody to tell.
    g_app_info_launch_default_for_uri_finish(result, error.out());
}

}   // namespace

Status open_in_default_handler(std::string_view address) {
    std::string uri(address);
    if (uri.find('\0') != std::string::npos)
        return Error{"the address holds a NUL character"};
    gtk::GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
    if (!scheme)
        return Error{"the address has no scheme"};
    // Beyond the limit the address is dropped here, and nothing is shown: a
    // page that sets off this many hand-offs at once is not something the
    // student asked for one by one.
    if (!may_hand_off())
        return Error{"too many addresses handed out in a short time"};
    // GIO finds the handler for x-scheme-handler/<scheme> and starts it
    // without a shell, the address quoted as one argument of its command line.
    g_app_info_launch_default_for_uri_async(uri.c_str(), gtk::desktop_launch_context().get(), nullptr,
                                            &on_default_handler_launched, nullptr);
    return {};
}

namespace {

Result<Icon> load_embedded_icon(const std::string& resource_path) {
    gtk::GErrorOwner error;
    gtk::GBytesPtr png(g_resources_lookup_data(resource_path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error.out()));
    if (!png)
        return Error{error ? error->message : "the icon is not embedded"};
    // Told the format, the loader does not sniff it, which would read the
    // desktop's whole MIME database into memory for one small image.
    auto loader = gtk::adopt(gdk_pixbuf_loader_new_with_type("png", error.out()));
    if (!loader || !gdk_pixbuf_loader_write_bytes(loader.get(), png.get(), error.out()) ||
        !gdk_pixbuf_loader_close(loader.get(), error.out()))
        return Error{error ? error->message : "the icon could not be decoded"};
    GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());   // owned by the loader
    if (loaded == nullptr)
        return Error{"the icon could not be decoded"};

    auto pixbuf = gtk::adopt(gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0));
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8)
        return Error{"the icon is not an 8-bit image"};

    Icon icon;
    icon.width = gdk_pixbuf_get_width(pixbuf.get());
    icon.height = gdk_pixbuf_get_height(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const std::size_t row_bytes = static_cast<std::size_t>(icon.width) * 4;
    icon.rgba.resize(row_bytes * static_cast<std::size_t>(icon.height));
    for (int row = 0; row < icon.height; ++row)
        std::memcpy(icon.rgba.data() + row_bytes * static_cast<std::size_t>(row),
                    pixels + static_cast<std::ptrdiff_t>(stride) * row, row_bytes);
    return icon;
}

}   // namespace

std::vector<Icon> load_default_window_icon(std::span<const std::string_view> embedded_images) {
    std::vector<Icon> images;
    for (std::string_view path : embedded_images) {
        auto icon = load_embedded_icon(std::string(path));
        // A missing or broken image only costs the window that size.
        if (icon)
            images.push_back(std::move(icon).value());
    }
    return images;
}

}   // namespace shell
