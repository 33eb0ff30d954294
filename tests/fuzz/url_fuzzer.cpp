// libFuzzer target for the URL parser. Besides the sanitizers' checks it
// asserts that a parsed URL's serialization parses again to the same
// serialization, with and without a base.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace {

// Bases of each kind the parser treats differently when resolving.
const char* const kBases[] = {
    "https://user:pw@tavrinai.com:8443/course/unit?x=1#top",
    "file:///C:/dir/file",
    "file://server/share/x",
    "sc://host/a/b",
    "sc:opaque?q",
};

[[noreturn]] void fail(const char* what, std::string_view first, std::string_view second) {
    std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(first.size()), first.data(),
                 static_cast<int>(second.size()), second.data());
    std::abort();
}

void check_idempotent(const std::optional<url::Url>& u) {
    if (!u)
        return;
    const auto again = url::parse(u->href());
    if (!again)
        fail("serialization does not parse", u->href(), "failure");
    if (again->href() != u->href())
        fail("serialization changes when parsed again", u->href(), again->href());
    if (again->hostname_view() != u->hostname_view() || again->path_view() != u->path_view() ||
        again->query() != u->query() || again->fragment() != u->fragment())
        fail("components change when parsed again", u->href(), again->href());
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_idempotent(url::parse(input));
    static const std::optional<url::Url> parsed_bases[] = {url::parse(kBases[0]), url::parse(kBases[1]),
                                                           url::parse(kBases[2]), url::parse(kBases[3]),
                                                           url::parse(kBases[4])};
    for (const auto& base : parsed_bases) {
        if (!base)
            std::abort();
        check_idempotent(url::parse(input, &*base));
    }
    (void)url::domain_to_ascii(input);
    return 0;
}
