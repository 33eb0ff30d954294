#pragma once
// Which documents may ask the student for anything: a permission, a user
// name and password. Only a document of a web address the window keeps as
// its own (http or https, and KeepsAddress true) may be asked about; anything
// else is refused without a question. Both backends ask these functions and
// decide nothing of their own.

#include "shell/window.hpp"

#include <url/url.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The web address `address` when it parses, is http or https and the window
// keeps it; nothing otherwise. Never throws.
std::optional<url::Url> kept_web_address(const KeepsAddress& keeps, std::string_view address) noexcept;

// The port a web address reaches: its own, or its scheme's default; nothing
// for an address of another kind.
std::optional<std::uint16_t> web_port(const url::Url& address) noexcept;

// The serialized origin of a web address ("https://host" or
// "https://host:port", a scheme's default port left out), as the engines
// write it: what answers are remembered by.
std::string web_origin(const url::Url& address);

// Whether a request for a user name and password from `host`:`port` may be
// put to the student while the window's main document loads `main_address`:
// only when the window keeps that address and the request comes from its own
// host and port (an embedded site must not put up a sign-in box over the
// portal). A request of the desktop's proxy (`from_desktop_proxy`, as the
// backend's engine or the system's settings tell it) may always ask: it comes
// from the student's own network settings, not from a page.
bool may_ask_for_password(const KeepsAddress& keeps, std::string_view main_address, std::string_view host,
                          std::uint16_t port, bool from_desktop_proxy) noexcept;

}   // namespace shell
