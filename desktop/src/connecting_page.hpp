#pragma once
// The connecting page at the shell's local origin. It says in Arabic that the
// portal is on its way, and forwards to the portal with location.replace, so
// that the history keeps no entry for it. Its forward is a navigation like
// any other, checked by the navigation policy. Where the build opens the
// window on it (Windows), it is on screen as soon as the engine draws,
// whatever the link.

#include <shell/local_origin.hpp>
#include <url/url.hpp>

#include <optional>
#include <string_view>

namespace sorvel {

// The origin the shell serves its own pages at (shell/local_origin.hpp),
// and the connecting page at its root.
inline constexpr std::string_view LOCAL_ORIGIN_SCHEME = shell::local_origin_scheme;
inline constexpr std::string_view LOCAL_ORIGIN_HOST = shell::local_origin_host;
inline constexpr std::string_view CONNECTING_PAGE_URL = shell::local_origin_root;

// Whether the window opens on the connecting page: the build's choice
// (SORVEL_OPEN_ON_CONNECTING_PAGE; on by default on Windows only). Without
// it the window opens the portal itself, whose request the engine then sends
// sooner; the Linux window shows the page's look from its first frame anyway.
#ifdef SORVEL_OPEN_PORTAL_DIRECTLY
inline constexpr bool opens_on_connecting_page = false;
#else
inline constexpr bool opens_on_connecting_page = true;
#endif

// True for an address of exactly that origin: its scheme and host, without a
// port or user information. Another port, another scheme or a subdomain is
// another origin, and none of the shell's.
bool is_local_origin(const url::Url& address) noexcept;

// The one place where the first address is parsed.
std::optional<url::Url> parse_connecting_page_url();

}   // namespace sorvel
