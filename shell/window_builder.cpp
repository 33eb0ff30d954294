/*
 * Gathers a window's settings in one description through chained setters and hands it to the
 * application only at the end, so no setter touches a window.
 */
#include "shell/window_builder.hpp"

#include <utility>

namespace shell {

WindowBuilder::WindowBuilder(Application& app, std::string label, url::Url first_address)
    : app_(app), description_{.label = std::move(label), .first_address = std::move(first_address)} {}

WindowBuilder& WindowBuilder::title(std::string text) {
    description_.title = std::move(text);
    return *this;
}

WindowBuilder& WindowBuilder::inner_size(int width, int height) {
    description_.inner_size = LogicalSize{width, height};
    return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(int width, int height) {
    description_.min_inner_width = width;
    description_.min_inner_height = height;
    return *this;
}

WindowBuilder& WindowBuilder::centred() {
    description_.centred = true;
    return *this;
}

// Adds to a list, where a second title() replaces the first: two calls leave two scripts, in call
// order, each with its own main_frame_only.
WindowBuilder& WindowBuilder::document_start_script(std::string source, bool main_frame_only) {
    description_.document_start_scripts.push_back({std::move(source), main_frame_only});
    return *this;
}

WindowBuilder& WindowBuilder::allowed_hosts(AllowedHosts hosts) {
    description_.allowed_hosts = std::move(hosts);
    return *this;
}

WindowBuilder& WindowBuilder::on_download(DownloadNoticeHandler handler) {
    description_.download_handler = std::move(handler);
    return *this;
}

// Needs an rvalue, since the description is moved out and the builder is not to be used again; the
// setters return an lvalue, so a chain ends as std::move(builder.centred()).build().
Result<WindowHandle> WindowBuilder::build() && {
    return app_.build_window(std::move(description_));
}

}   // namespace shell
