#include "common/address_road.hpp"

#include "shell/local_origin.hpp"

#include <array>
#include <string>

namespace shell {
namespace {

// Addresses the engine deals with itself, in the window.
constexpr std::array engine_schemes{std::string_view("about"), std::string_view("blob"),
                                    std::string_view("javascript")};

bool is_web(const url::Url& address) noexcept {
    return address.scheme() == "http" || address.scheme() == "https";
}

// The shell's own pages: on Windows an https address, which the allow-list
// alone would send to the browser.
bool is_local_origin(const url::Url& address) noexcept {
    return address.scheme() == local_origin_scheme && address.hostname_view() == local_origin_host &&
           !address.port_number() && address.username().empty() && address.password().empty();
}

}   // namespace

bool is_allowed_host(const AllowedHosts& allowed, std::string_view host) noexcept {
    for (const std::string& exact : allowed.exact)
        if (host == exact)
            return true;
    // Each suffix starts with a full stop in the program's list, so that only
    // subdomains match, never a look-alike such as "evilgoogle.com".
    for (const std::string& suffix : allowed.suffixes)
        if (host.ends_with(suffix))
            return true;
    return false;
}

bool shows_address(const AllowedHosts& allowed, const url::Url& address) noexcept {
    return is_web(address) && is_allowed_host(allowed, address.hostname_view());
}

KeepsAddress keeps_address_of(const std::optional<AllowedHosts>& allowed) {
    if (!allowed)
        return {};
    return [hosts = *allowed](const url::Url& address) noexcept { return shows_address(hosts, address); };
}

Road road_of(const std::optional<AllowedHosts>& allowed, const url::Url& address) noexcept {
    if (!allowed || is_local_origin(address))
        return Road::window;
    if (is_web(address))
        return is_allowed_host(*allowed, address.hostname_view()) ? Road::window : Road::browser;
    // On Linux the local origin's scheme is the shell's own, which it
    // answers for every host.
    if (address.scheme() == local_origin_scheme)
        return Road::window;
    for (std::string_view own : engine_schemes)
        if (address.scheme() == own)
            return Road::window;
    if (address.scheme() == "file" || address.scheme() == "data")
        return Road::dropped;
    return Road::application;
}

Road road_of(const std::optional<AllowedHosts>& allowed, std::string_view address) noexcept {
    try {
        // The engines' own serializations always parse; one that does not
        // is not let in, and nothing is handed out for it.
        std::optional<url::Url> parsed = url::parse(address);
        return parsed ? road_of(allowed, *parsed) : Road::dropped;
    } catch (...) {
        return Road::dropped;   // out of memory for the address
    }
}

}   // namespace shell
