#include "navigation_policy.hpp"

#include "connecting_page.hpp"
#include "portal.hpp"

#include <shell/platform.hpp>

#include <array>
#include <string>

namespace sorvel {
namespace {

constexpr std::string_view google_sign_in_host = "accounts.google.com";
constexpr std::string_view www_prefix = "www.";

// Each suffix starts with a full stop, so only subdomains match, never the
// bare domain nor a look-alike such as "evilgoogle.com".
constexpr std::array allowed_host_suffixes{std::string_view(".google.com"), std::string_view(".gstatic.com")};

bool is_allowed_host(std::string_view host) noexcept {
    if (host == PORTAL_HOST || host == google_sign_in_host)
        return true;
    if (host.size() == PORTAL_HOST.size() + www_prefix.size() && host.starts_with(www_prefix) &&
        host.substr(www_prefix.size()) == PORTAL_HOST)
        return true;
    for (std::string_view suffix : allowed_host_suffixes)
        if (host.ends_with(suffix))
            return true;
    return false;
}

}   // namespace

NavigationDecision decide_navigation(const url::Url& target) noexcept {
    // Anything but the web (mailto:, tel:, about:, data:, blob:, javascript:,
    // our own local origin) is the web view's business.
    if (target.scheme() != "http" && target.scheme() != "https")
        return NavigationDecision::allow;
    return is_allowed_host(target.hostname_view()) ? NavigationDecision::allow : NavigationDecision::external;
}

shell::AllowedHosts navigation_allowed_hosts() {
    shell::AllowedHosts hosts;
    hosts.exact = {std::string(PORTAL_HOST), std::string(www_prefix) + std::string(PORTAL_HOST),
                   std::string(google_sign_in_host)};
    hosts.suffixes.assign(allowed_host_suffixes.begin(), allowed_host_suffixes.end());
    return hosts;
}

void open_externally(std::string_view address) noexcept {
    try {
        // Dropped on purpose: when no browser can be started the student
        // sees nothing happen, and the window stays on its page either way.
        (void)shell::open_in_default_handler(address);
    } catch (...) {
    }
}

bool is_local_origin(const url::Url& address) noexcept {
    return address.scheme() == LOCAL_ORIGIN_SCHEME && address.hostname_view() == LOCAL_ORIGIN_HOST &&
           !address.port_number() && address.username().empty() && address.password().empty();
}

std::optional<url::Url> parse_connecting_page_url() {
    return url::parse(CONNECTING_PAGE_URL);
}

bool NavigationPolicy::operator()(const url::Url& target) const noexcept {
    // The shell's own pages, the first document among them: on Windows an
    // https address, which the decision alone would hand to the browser.
    if (is_local_origin(target) || decide_navigation(target) == NavigationDecision::allow)
        return true;
    open_externally(target.href());
    return false;
}

}   // namespace sorvel
