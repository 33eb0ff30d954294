#pragma once
// The road an address takes when the window's document would go to it: into
// the window, to the default browser, to the desktop's application for its
// scheme after a question, or nowhere. One answer, as a value and without any
// side effect, from the one allow-list the program handed over; each backend
// only carries the road out (the hand-offs behind the hand-off limit,
// hand_off_limit.hpp). Plain C++, the same on both backends.

#include "shell/window.hpp"

#include <url/url.hpp>

#include <optional>
#include <string_view>

namespace shell {

enum class Road {
    window,        // the window shows it: an allowed host, the local origin, the engine's own schemes
    browser,       // an outside web address: the default browser, as its address alone
    application,   // another scheme (mailto:, tel:, an application's own): its application, after a question
    dropped,       // never the window's document, and nothing to say (file:, data:, what does not parse)
};

// Whether `host` (as the URL parser serializes it) is one of `allowed`:
// equal to one of its exact hosts, or ending with one of its suffixes.
bool is_allowed_host(const AllowedHosts& allowed, std::string_view host) noexcept;

// Whether the window shows `address` as its own: a web address of an
// allowed host. What permission, password and unreachable-page rules ask.
bool shows_address(const AllowedHosts& allowed, const url::Url& address) noexcept;
// The same question as the window description's KeepsAddress; empty
// without an allow-list, when the window keeps no address as its own.
KeepsAddress keeps_address_of(const std::optional<AllowedHosts>& allowed);

// The road of `address`. Without an allow-list every address the parser
// reads stays in the window, as the engine would have it.
Road road_of(const std::optional<AllowedHosts>& allowed, std::string_view address) noexcept;
Road road_of(const std::optional<AllowedHosts>& allowed, const url::Url& address) noexcept;

}   // namespace shell
