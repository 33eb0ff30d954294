/*
 * Tells whether an address is an http or https one that the window's `keeps` check accepts, and
 * builds on that to decide if a password request may be shown.
 */
#include "kept_documents.hpp"

namespace shell {

std::optional<std::uint16_t> web_port(const url::Url& address) noexcept {
    if (std::optional<std::uint16_t> port = address.port_number())
        return port;
    // With no port given, https yields 443, so it can equal the port a server reports.
    if (address.scheme() == "https")
        return 443;
    if (address.scheme() == "http")
        return 80;
    return std::nullopt;
}

std::optional<url::Url> kept_web_address(const KeepsAddress& keeps, std::string_view address) noexcept {
    if (!keeps)
        return std::nullopt;
    try {
        std::optional<url::Url> parsed = url::parse(address);
        // The scheme is tested first, so `keeps` only sees parsed http or https addresses.
        if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") || !keeps(*parsed))
            return std::nullopt;
        return parsed;
    } catch (...) {
        return std::nullopt;   // out of memory while parsing: treated as an address the window does not keep
    }
}

std::string web_origin(const url::Url& address) {
    return std::string(address.scheme()) + "://" + address.host();
}

bool may_ask_for_password(const KeepsAddress& keeps, std::string_view main_address, std::string_view host,
                          std::uint16_t port, bool from_desktop_proxy) noexcept {
    // Passes whatever the main address is, even one not kept.
    if (from_desktop_proxy)
        return true;
    const std::optional<url::Url> main = kept_web_address(keeps, main_address);
    // A main page on https without a port refuses the same host asking on 8443.
    return main && !host.empty() && main->hostname_view() == host && web_port(*main) == port;
}

}   // namespace shell
