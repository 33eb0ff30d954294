// The URL record the parser fills in, and the serializer that turns it into
// a url::Url.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace url::detail {

// A URL record as the Standard describes it. The path is kept as its
// serialization: a list path ["a", "b"] is "/a/b", the empty list is "", and
// an opaque path is the string itself. That makes "shorten" a cut at the last
// '/' and keeps the parser from allocating per segment.
struct UrlRecord {
    std::string scheme;
    SchemeKind kind = SchemeKind::kNotSpecial;
    std::string username;
    std::string password;
    std::string host;   // serialized
    bool has_host = false;
    std::int32_t port = -1;
    std::string path;
    bool opaque_path = false;
    std::string query;
    bool has_query = false;
    std::string fragment;
    bool has_fragment = false;

    void clear() {
        scheme.clear();
        kind = SchemeKind::kNotSpecial;
        username.clear();
        password.clear();
        host.clear();
        has_host = false;
        port = -1;
        path.clear();
        opaque_path = false;
        query.clear();
        has_query = false;
        fragment.clear();
        has_fragment = false;
    }
    bool is_special() const noexcept { return kind != SchemeKind::kNotSpecial; }
};

SchemeKind classify_scheme(std::string_view scheme) noexcept;
// The special scheme's default port, or -1.
int default_port(SchemeKind kind) noexcept;

struct UrlBuilder {
    // The URL serializer: builds href and records where each component is.
    static Url serialize(const UrlRecord& record);
    // Reads the parts of a base URL that relative resolution copies.
    static std::int32_t port(const Url& u) noexcept { return u.port_; }
    static SchemeKind kind(const Url& u) noexcept { return u.kind_; }
};

}   // namespace url::detail
