#pragma once
// The proxy servers the system's settings name, which the engine goes
// through: a sign-in request of one of them comes from the student's own
// network, not from a page, and may be put to the student.
//
// The settings are the current user's (WinHTTP's view of them), read when a
// request comes, so that a change during the run counts. Their server list
// is outside input: a malformed entry names no proxy. An automatic
// configuration (a PAC script's address, or auto-detection) names no server
// before the script has run, so it names none here; the servers written
// beside it still count.

#include "win32.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::win32 {

struct ProxyServer {
    std::string host;   // as the URL Standard serializes it: lower case, IDNA, IPv6 in brackets
    std::uint16_t port = 0;
    bool operator==(const ProxyServer&) const = default;
};

// The servers of a WinHTTP proxy list ("proxy.school:8080", or
// "http=a.school:3128;https=b.school:3129"; entries apart by ';' or white
// space), for the web's own requests: entries for http and https, and those
// for every scheme. A missing port is WinHTTP's default, 80. Entries of
// other schemes (socks, ftp) and malformed ones are left out. Never throws.
std::vector<ProxyServer> proxy_servers_named(std::wstring_view list) noexcept;

// What the system's proxy settings say: the server list as written, empty
// for none. Replaceable, for tests.
using ProxyLookup = std::function<std::wstring()>;
ProxyLookup& proxy_lookup();
std::wstring system_proxy_list() noexcept;   // WinHttpGetIEProxyConfigForCurrentUser's lpszProxy

// Whether `host`:`port` (as the URL Standard serializes a host) is one of
// the system's proxy servers. Never throws.
bool is_system_proxy(std::string_view host, std::uint16_t port) noexcept;

}   // namespace shell::win32
