#include "navigation_policy.hpp"

#include "connecting_page.hpp"
#include "portal.hpp"

#include <array>
#include <string>

namespace sorvel {
namespace {

constexpr std::string_view google_sign_in_host = "accounts.google.com";
constexpr std::string_view www_prefix = "www.";

// Each suffix starts with a full stop, so only subdomains match, never the
// bare domain nor a look-alike such as "evilgoogle.com".
constexpr std::array allowed_host_suffixes{std::string_view(".google.com"), std::string_view(".gstatic.com")};

}   // namespace

shell::AllowedHosts navigation_allowed_hosts() {
    shell::AllowedHosts hosts;
    hosts.exact = {std::string(PORTAL_HOST), std::string(www_prefix) + std::string(PORTAL_HOST),
                   std::string(google_sign_in_host)};
    hosts.suffixes.assign(allowed_host_suffixes.begin(), allowed_host_suffixes.end());
    return hosts;
}

bool is_local_origin(const url::Url& address) noexcept {
    return address.scheme() == LOCAL_ORIGIN_SCHEME && address.hostname_view() == LOCAL_ORIGIN_HOST &&
           !address.port_number() && address.username().empty() && address.password().empty();
}

std::optional<url::Url> parse_connecting_page_url() {
    return url::parse(CONNECTING_PAGE_URL);
}

}   // namespace sorvel
