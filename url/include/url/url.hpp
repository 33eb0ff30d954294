// A URL parser that follows the WHATWG URL Standard to the letter, so that
// the navigation policy sees exactly the host the web engine will connect to.
//
// Input is UTF-8. Bytes that are not valid UTF-8 are treated the way the
// Standard's UTF-8 encoder would see them after decoding: every maximal
// invalid sequence becomes U+FFFD before percent-encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

namespace detail {
struct UrlBuilder;
enum class SchemeKind : std::uint8_t { kNotSpecial, kHttp, kHttps, kWs, kWss, kFtp, kFile };
}   // namespace detail

// A parsed URL. It keeps its serialization (href) and the positions of the
// components within it, so the getters below are cheap and never disagree
// with href.
class Url {
  public:
    // The URL serializer's output.
    const std::string& href() const noexcept { return href_; }
    // scheme + ":"
    std::string protocol() const;
    // The scheme, ASCII lower-case, without the colon.
    std::string_view scheme() const noexcept { return std::string_view(href_).substr(0, scheme_end_); }
    std::string_view username() const noexcept;
    std::string_view password() const noexcept;
    // True when the URL's host is non-null (it may still be the empty host,
    // as in "file:///x").
    bool has_host() const noexcept { return has_host_; }
    // The serialized host: a domain, an opaque host, an IPv4 address in
    // dotted decimal or an IPv6 address in brackets; "" when the host is null.
    std::string hostname() const { return std::string(hostname_view()); }
    std::string_view hostname_view() const noexcept;
    // hostname, then ":" and the port when the URL has a port (the URL API's host).
    std::string host() const;
    // "" or the port in decimal. A scheme's default port is never kept.
    std::string port() const;
    std::optional<std::uint16_t> port_number() const noexcept;
    // The URL path serializer's output.
    std::string pathname() const { return std::string(path_view()); }
    std::string_view path_view() const noexcept;
    // "" when the query is null or empty, else "?" + query.
    std::string search() const;
    // "" when the fragment is null or empty, else "#" + fragment.
    std::string hash() const;
    // The query and fragment themselves; nullopt when null.
    std::optional<std::string_view> query() const noexcept;
    std::optional<std::string_view> fragment() const noexcept;

    // True for ftp, file, http, https, ws and wss.
    bool is_special() const noexcept { return kind_ != detail::SchemeKind::kNotSpecial; }
    bool has_opaque_path() const noexcept { return opaque_path_; }

    friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

  private:
    friend struct detail::UrlBuilder;
    Url() = default;

    static constexpr std::size_t npos = std::string::npos;
    std::string href_;
    std::size_t scheme_end_ = 0;   // position of the ':' after the scheme
    std::size_t username_start_ = 0, username_end_ = 0;
    std::size_t password_start_ = 0, password_end_ = 0;
    std::size_t host_start_ = 0, host_end_ = 0;
    std::size_t path_start_ = 0, path_end_ = 0;
    std::size_t query_start_ = npos;      // position of '?', npos when the query is null
    std::size_t fragment_start_ = npos;   // position of '#', npos when the fragment is null
    std::int32_t port_ = -1;              // -1 when the port is null
    detail::SchemeKind kind_ = detail::SchemeKind::kNotSpecial;
    bool has_host_ = false;
    bool opaque_path_ = false;
};

// The basic URL parser with an optional base URL. Returns nullopt where the
// URL Standard returns failure. Never throws.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr) noexcept;

// The URL Standard's "domain to ASCII" (UTS #46 ToASCII through ICU).
// `domain` is UTF-8. Returns nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

// The URL Standard's host parser; returns the serialized host, or nullopt on
// failure. `input` is UTF-8 and may hold percent-encoded bytes. Exposed for
// the IDNA tests and tools.
std::optional<std::string> parse_host_for_testing(std::string_view input, bool is_opaque);

}   // namespace url
