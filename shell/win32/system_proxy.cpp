#include "system_proxy.hpp"

#include "text.hpp"

#include <url/url.hpp>

#include <winhttp.h>

#include <optional>

namespace shell::win32 {
namespace {

constexpr std::uint16_t winhttp_default_port = 80;
// No name the system resolves is longer (a DNS name has at most 253
// characters, an IPv6 address in brackets far fewer).
constexpr std::size_t longest_host = 253;

bool equals_ignoring_case(std::wstring_view text, std::wstring_view lower_ascii) noexcept {
    if (text.size() != lower_ascii.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? static_cast<wchar_t>(text[i] - L'A' + L'a') : text[i];
        if (c != lower_ascii[i])
            return false;
    }
    return true;
}

// "65535" and below, not 0; nothing for anything else.
std::optional<std::uint16_t> port_from(std::wstring_view digits) noexcept {
    if (digits.empty() || digits.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value == 0 || value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// One entry of the list: "[scheme=][http://]host[:port]".
std::optional<ProxyServer> server_of(std::wstring_view entry) {
    if (const std::size_t equals = entry.find(L'='); equals != std::wstring_view::npos) {
        const std::wstring_view scheme = entry.substr(0, equals);
        // Only the web's own requests sign in through this window.
        if (!equals_ignoring_case(scheme, L"http") && !equals_ignoring_case(scheme, L"https"))
            return std::nullopt;
        entry.remove_prefix(equals + 1);
    }
    if (const std::size_t separator = entry.find(L"://"); separator != std::wstring_view::npos) {
        const std::wstring_view scheme = entry.substr(0, separator);
        if (!equals_ignoring_case(scheme, L"http") && !equals_ignoring_case(scheme, L"https"))
            return std::nullopt;
        entry.remove_prefix(separator + 3);
    }
    // A host and a port only: no user, path, query or second entry.
    if (entry.empty() || entry.find_first_of(L"/\\@?#=") != std::wstring_view::npos)
        return std::nullopt;
    std::wstring_view host = entry;
    std::uint16_t port = winhttp_default_port;
    const std::size_t host_end = entry.front() == L'[' ? entry.find(L']') + 1 : entry.find(L':');
    if (entry.front() == L'[' && host_end == 0)
        return std::nullopt;   // no closing bracket
    if (host_end != std::wstring_view::npos && host_end < entry.size()) {
        if (entry[host_end] != L':')
            return std::nullopt;
        const std::optional<std::uint16_t> given = port_from(entry.substr(host_end + 1));
        if (!given)
            return std::nullopt;
        host = entry.substr(0, host_end);
        port = *given;
    }
    if (host.empty())
        return std::nullopt;
    // The host as a web address would write it, so that it compares with a
    // request's: lower case, IDNA, IPv4 and IPv6 in their shortest form.
    const std::optional<url::Url> parsed = url::parse("http://" + to_utf8(host) + "/");
    if (!parsed || parsed->hostname_view().empty() || parsed->hostname_view().size() > longest_host ||
        parsed->port_number() || !parsed->username().empty())
        return std::nullopt;
    return ProxyServer{parsed->hostname(), port};
}

}   // namespace

std::vector<ProxyServer> proxy_servers_named(std::wstring_view list) noexcept {
    std::vector<ProxyServer> servers;
    try {
        constexpr std::wstring_view separators = L"; \t\r\n";
        std::size_t start = list.find_first_not_of(separators);
        while (start != std::wstring_view::npos) {
            const std::size_t end = list.find_first_of(separators, start);
            const std::wstring_view entry = list.substr(start, end == std::wstring_view::npos ? end : end - start);
            if (std::optional<ProxyServer> server = server_of(entry))
                servers.push_back(std::move(*server));
            start = list.find_first_not_of(separators, end);
        }
    } catch (...) {
        // Out of memory, or text that is not UTF-16: the servers read so far.
    }
    return servers;
}

std::wstring system_proxy_list() noexcept {
    // Looked up when a sign-in request first comes rather than linked: the
    // program's start does not load WinHTTP for the few runs behind a proxy
    // that asks. From the system's folder only, whatever lies beside the
    // program.
    using ReadSettings = BOOL(WINAPI*)(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG*);
    static const ReadSettings read_settings = [] {
        HMODULE winhttp = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return winhttp == nullptr ? nullptr
                                  : reinterpret_cast<ReadSettings>(reinterpret_cast<void*>(
                                        GetProcAddress(winhttp, "WinHttpGetIEProxyConfigForCurrentUser")));
    }();
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (read_settings == nullptr || !read_settings(&config))
        return {};   // no settings to read: no proxy is recognised, and its requests stay refused
    std::wstring servers;
    try {
        if (config.lpszProxy != nullptr)
            servers = config.lpszProxy;
    } catch (...) {
        servers.clear();   // out of memory for the list: no proxy is recognised
    }
    // Each string is the caller's to free, with GlobalFree.
    for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
        if (text != nullptr)
            GlobalFree(text);
    return servers;
}

ProxyLookup& proxy_lookup() {
    static ProxyLookup lookup = system_proxy_list;
    return lookup;
}

bool is_system_proxy(std::string_view host, std::uint16_t port) noexcept {
    try {
        const ProxyLookup& lookup = proxy_lookup();
        if (!lookup || host.empty())
            return false;
        for (const ProxyServer& server : proxy_servers_named(lookup()))
            if (server.host == host && server.port == port)
                return true;
    } catch (...) {
        // Out of memory while reading the settings: no proxy recognised.
    }
    return false;
}

}   // namespace shell::win32
