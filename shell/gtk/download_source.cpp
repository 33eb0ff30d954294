#include "download_source.hpp"

#include <url/url.hpp>

#include <optional>
#include <string>

namespace shell::gtk {
namespace {

// The host of the origin an address belongs to; a blob address belongs to
// the origin written inside it. None for addresses without one.
std::optional<std::string> origin_host(std::string_view address) {
    std::optional<url::Url> parsed = url::parse(address);
    if (!parsed)
        return std::nullopt;
    if (parsed->scheme() == "blob") {
        parsed = url::parse(parsed->path_view());
        if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https"))
            return std::nullopt;
    }
    std::string host = parsed->hostname();
    if (host.empty())
        return std::nullopt;
    return host;
}

}   // namespace

bool is_drive_by(const DownloadSource& source) noexcept {
    if (source.main_frame_response || source.user_gesture)
        return false;
    try {
        std::optional<std::string> host = origin_host(source.address);
        std::optional<std::string> page_host = origin_host(source.page_address);
        return !host || !page_host || *host != *page_host;
    } catch (...) {
        // Only memory can run out here; a download that cannot be traced is
        // treated as one that is not the page's own.
        return true;
    }
}

}   // namespace shell::gtk
