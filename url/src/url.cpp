/*
 * Turns a filled-in URL record into one href string plus the offsets of its components, and reads
 * the components back out. The serializer appends the pieces in order and notes out.size() around
 * each, so every offset depends on what was appended before it. Accessors such as path_view() and
 * query() then slice href_ by those offsets, and their views last only as long as that string is
 * alive and unchanged. Two small lookups map a scheme to its kind and a kind to its default port.
 */
#include <string>

#include "record.hpp"
#include "url/url.hpp"

namespace url {
namespace detail {

// The match is exact: the scheme must come in lowercase and without its ':', so "HTTP" gives
// kNotSpecial.
SchemeKind classify_scheme(std::string_view scheme) noexcept {
    // Optimisation: no special scheme is shorter than 2 or longer than 5.
    if (scheme.size() < 2 || scheme.size() > 5)
        return SchemeKind::kNotSpecial;
    if (scheme == "http")
        return SchemeKind::kHttp;
    if (scheme == "https")
        return SchemeKind::kHttps;
    if (scheme == "ws")
        return SchemeKind::kWs;
    if (scheme == "wss")
        return SchemeKind::kWss;
    if (scheme == "ftp")
        return SchemeKind::kFtp;
    if (scheme == "file")
        return SchemeKind::kFile;
    return SchemeKind::kNotSpecial;
}

int default_port(SchemeKind kind) noexcept {
    switch (kind) {
    case SchemeKind::kHttp:
    case SchemeKind::kWs: return 80;
    case SchemeKind::kHttps:
    case SchemeKind::kWss: return 443;
    case SchemeKind::kFtp: return 21;
    // kFile lands here too: it is special but has no default port.
    default: return -1;
    }
}

// The URL serializer (without "exclude fragment").
Url UrlBuilder::serialize(const UrlRecord& r) {
    Url u;
    std::string& out = u.href_;
    const std::string port = r.port >= 0 ? std::to_string(r.port) : std::string();
    // The 10 covers the separators; with every component present they take 8 bytes (":", "//",
    // ":", "@", ":", "?", "#").
    out.reserve(r.scheme.size() + r.username.size() + r.password.size() + r.host.size() + port.size() + r.path.size() +
                r.query.size() + r.fragment.size() + 10);
    // 1. scheme and ":".
    out += r.scheme;
    u.scheme_end_ = r.scheme.size();
    out += ':';
    u.kind_ = r.kind;
    u.port_ = r.port;
    u.has_host_ = r.has_host;
    u.opaque_path_ = r.opaque_path;
    // 2. The authority, when the host is non-null.
    if (r.has_host) {
        out += "//";
        // Empty ranges to start with, so username() and password() return "" when the record has
        // no credentials.
        u.username_start_ = u.username_end_ = out.size();
        u.password_start_ = u.password_end_ = out.size();
        if (!r.username.empty() || !r.password.empty()) {
            out += r.username;
            u.username_end_ = out.size();
            // With a username alone, the password range stays empty just before the '@'.
            u.password_start_ = u.password_end_ = out.size();
            if (!r.password.empty()) {
                out += ':';
                u.password_start_ = out.size();
                out += r.password;
                u.password_end_ = out.size();
            }
            out += '@';
        }
        u.host_start_ = out.size();
        out += r.host;
        u.host_end_ = out.size();
        // No check against default_port() is made here: a port that should not be shown must
        // already be -1 in the record.
        if (r.port >= 0) {
            out += ':';
            out += port;
        }
    } else {
        u.username_start_ = u.username_end_ = u.password_start_ = u.password_end_ = out.size();
        u.host_start_ = u.host_end_ = out.size();
        // 3. A null host and a list path whose first segment is empty: "/." keeps
        // the serialization from reading back as an authority.
        if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/')
            out += "/.";
    }
    // 4. The path.
    u.path_start_ = out.size();
    // path_start_ lies after any "/.", so path "//x" under scheme "a" gives "a:/.//x" while
    // path_view() still returns "//x".
    out += r.path;
    u.path_end_ = out.size();
    // 5. The query.
    if (r.has_query) {
        // The offset is that of the '?' itself; without a query it keeps its initial value, which
        // query() expects to be npos.
        u.query_start_ = out.size();
        out += '?';
        out += r.query;
    }
    // 6. The fragment.
    if (r.has_fragment) {
        u.fragment_start_ = out.size();
        out += '#';
        out += r.fragment;
    }
    return u;
}

}   // namespace detail

std::string Url::protocol() const {
    std::string s(scheme());
    s += ':';
    return s;
}

std::string_view Url::username() const noexcept {
    return std::string_view(href_).substr(username_start_, username_end_ - username_start_);
}

std::string_view Url::password() const noexcept {
    return std::string_view(href_).substr(password_start_, password_end_ - password_start_);
}

std::string_view Url::hostname_view() const noexcept {
    return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string Url::host() const {
    std::string s(hostname_view());
    if (port_ >= 0) {
        s += ':';
        s += std::to_string(port_);
    }
    return s;
}

std::string Url::port() const {
    return port_ >= 0 ? std::to_string(port_) : std::string();
}

std::optional<std::uint16_t> Url::port_number() const noexcept {
    if (port_ < 0)
        return std::nullopt;
    // The cast keeps only the low 16 bits, so port_ must not exceed 65535.
    return static_cast<std::uint16_t>(port_);
}

std::string_view Url::path_view() const noexcept {
    return std::string_view(href_).substr(path_start_, path_end_ - path_start_);
}

std::optional<std::string_view> Url::query() const noexcept {
    if (query_start_ == npos)
        return std::nullopt;
    const std::size_t end = fragment_start_ == npos ? href_.size() : fragment_start_;
    // Skips the '?' and stops before the '#': with '?' at 19 and '#' at 21, the view starts at 20
    // and has length 1.
    return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const noexcept {
    if (fragment_start_ == npos)
        return std::nullopt;
    return std::string_view(href_).substr(fragment_start_ + 1);
}

std::string Url::search() const {
    const auto q = query();
    // An absent query and an empty one both give "" here; query() tells them apart.
    if (!q || q->empty())
        return std::string();
    std::string s("?");
    s += *q;
    return s;
}

std::string Url::hash() const {
    const auto f = fragment();
    if (!f || f->empty())
        return std::string();
    std::string s("#");
    s += *f;
    return s;
}

}   // namespace url
