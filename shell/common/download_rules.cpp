// The body and source rules, and the memory of navigations they read.

#include "common/download_rules.hpp"

#include "common/address_road.hpp"

#include <url/url.hpp>

#include <optional>
#include <string>

namespace shell {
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
        return !(source.allowed_hosts && is_allowed_host(*source.allowed_hosts, *host));
    } catch (...) {
        // Only memory can run out here; a download that cannot be traced is
        // treated as one that is not the page's own.
        return true;
    }
}

void DownloadSources::note_main_frame_response(std::string_view address) {
    main_frame_response_address_ = address;
}

void DownloadSources::note_navigation(std::string_view address, bool user_gesture) {
    navigations_[next_navigation_] = Navigation{std::string(address), user_gesture};
    next_navigation_ = (next_navigation_ + 1) % navigations_.size();
}

bool DownloadSources::clicked(std::string_view address) const noexcept {
    for (std::size_t i = 0; i < navigations_.size(); ++i) {
        const Navigation& navigation =
            navigations_[(next_navigation_ + navigations_.size() - 1 - i) % navigations_.size()];
        if (navigation.address == address)
            return navigation.user_gesture;
    }
    return false;
}

bool DownloadSources::is_drive_by_download(std::string_view address, std::string_view page_address) noexcept {
    const bool main_frame_response = !address.empty() && address == main_frame_response_address_;
    if (main_frame_response)
        main_frame_response_address_.clear();   // one download per response
    return is_drive_by(DownloadSource{.address = address,
                                      .page_address = page_address,
                                      .allowed_hosts = &allowed_hosts_,
                                      .main_frame_response = main_frame_response,
                                      .user_gesture = clicked(address)});
}

}   // namespace shell
