#include "download_rules.hpp"

#include <url/url.hpp>

#include <optional>
#include <string>

namespace shell::gtk {
namespace {

// An empty header lists no coding at all, which is the same as identity.
bool is_identity(std::string_view encoding) noexcept {
    if (encoding.empty())
        return true;
    constexpr std::string_view identity = "identity";
    if (encoding.size() != identity.size())
        return false;
    for (std::size_t i = 0; i < identity.size(); ++i) {
        char c = encoding[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != identity[i])
            return false;
    }
    return true;
}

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

bool is_allowed(const AllowedHosts& allowed, std::string_view host) {
    for (const std::string& exact : allowed.exact)
        if (host == exact)
            return true;
    for (const std::string& suffix : allowed.suffixes)
        if (host.ends_with(suffix))
            return true;
    return false;
}

}   // namespace

bool body_complete(std::uint64_t announced_length, std::uint64_t received_length,
                   std::optional<std::string_view> content_encoding) noexcept {
    if (content_encoding && !is_identity(*content_encoding))
        return true;
    return announced_length == 0 || received_length >= announced_length;
}

bool is_drive_by(const DownloadSource& source) noexcept {
    if (source.main_frame_response || source.user_gesture)
        return false;
    try {
        std::optional<std::string> host = origin_host(source.address);
        if (!host)
            return true;
        if (std::optional<std::string> page_host = origin_host(source.page_address); page_host && *host == *page_host)
            return false;
        return !(source.allowed_hosts && is_allowed(*source.allowed_hosts, *host));
    } catch (...) {
        // Only memory can run out here; a download that cannot be traced is
        // treated as one that is not the page's own.
        return true;
    }
}

}   // namespace shell::gtk
