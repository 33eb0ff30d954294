// Hand-written cases for what the navigation policy relies on: which host a
// URL names, however it is spelled. The web-platform-tests data covers the
// rest of the parser.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

struct HostCase {
    const char* input;
    const char* hostname;   // nullptr: the parse must fail
    const char* note;
};

// Each case is one way of writing (or hiding) a host.
const HostCase kHostCases[] = {
    {"https://tavrinai.com/", "tavrinai.com", "plain"},
    {"HTTPS://TAVRINAI.COM/", "tavrinai.com", "upper case"},
    {"  https://tavrinai.com/ \n", "tavrinai.com", "leading and trailing space trimmed"},
    {"https://tav\trin\nai.com/", "tavrinai.com", "tab and newline inside the host are removed"},
    {"https://tavrinai.com@evil.example/", "evil.example", "user info before the host"},
    {"https://user:pw@tavrinai.com:443/", "tavrinai.com", "user info and default port"},
    {"https://a@b@evil.example/", "evil.example", "the last @ ends the user info"},
    {"https://evil.example\\@tavrinai.com/", "evil.example", "backslash ends a special authority"},
    {"https://evil.example#@tavrinai.com/", "evil.example", "# ends the authority"},
    {"https://evil.example?@tavrinai.com/", "evil.example", "? ends the authority"},
    {"https:\\\\evil.example\\x", "evil.example", "backslashes as slashes"},
    {"https:evil.example/", "evil.example", "special scheme without slashes"},
    {"https:///evil.example/", "evil.example", "extra slashes are skipped"},
    {"https://tavrinai.com./", "tavrinai.com.", "trailing dot is kept, so it is a different host"},
    {"https://\xEF\xBD\x94\xEF\xBD\x81\xEF\xBD\x96\xEF\xBD\x92\xEF\xBD\x89\xEF\xBD\x8E\xEF\xBD\x81\xEF\xBD\x89"
     "\xEF\xBC\x8E\xEF\xBD\x83\xEF\xBD\x8F\xEF\xBD\x8D/",
     "tavrinai.com", "full-width letters and full-width dot"},
    {"https://tavrinai\xE3\x80\x82"
     "com/",
     "tavrinai.com", "ideographic full stop"},
    {"https://tavrin%61i.com/", "tavrinai.com", "percent-encoded letter"},
    {"https://tavrinai%2ecom/", "tavrinai.com", "percent-encoded dot"},
    {"https://tavrinai.com%2F.evil.example/", nullptr, "percent-encoded slash is forbidden"},
    {"https://tavrinai.com%00/", nullptr, "percent-encoded NUL is forbidden"},
    {"https://ta\xC2\xADvrinai.com/", "tavrinai.com", "soft hyphen is ignored"},
    {"https://xn--tavrinai-.com/", "xn--tavrinai-.com", "ASCII xn-- label kept as is"},
    {"https://b\xC3\xBC"
     "cher.example/",
     "xn--bcher-kva.example", "IDN to punycode"},
    {"https://0x7f.1/", "127.0.0.1", "hex and short IPv4"},
    {"https://0177.0.0.1/", "127.0.0.1", "octal IPv4"},
    {"https://2130706433/", "127.0.0.1", "IPv4 as one number"},
    {"https://0x7F.0X0.0.01/", "127.0.0.1", "mixed radixes"},
    {"https://127.0.0.1./", "127.0.0.1", "IPv4 with trailing dot"},
    {"https://%30x7f.1/", "127.0.0.1", "percent-encoded IPv4 digit"},
    {"https://1.2.3.4.5/", nullptr, "five IPv4 parts"},
    {"https://256.0.0.1/", nullptr, "IPv4 part out of range"},
    {"https://4294967296/", nullptr, "IPv4 number out of range"},
    {"https://example.0x/", nullptr, "ends in a number but is not IPv4"},
    {"https://example.09/", nullptr, "ends in a number, bad octal"},
    {"https://[::1]/", "[::1]", "IPv6 loopback"},
    {"https://[0:0:0:0:0:0:0:1]/", "[::1]", "IPv6 compressed on output"},
    {"https://[::ffff:127.0.0.1]/", "[::ffff:7f00:1]", "IPv6 with embedded IPv4"},
    {"https://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]", "the longest zero run is compressed"},
    {"https://[::1/", nullptr, "unclosed bracket"},
    {"https://[1::2::3]/", nullptr, "two compressions"},
    {"https://[::1.2.3]/", nullptr, "short embedded IPv4"},
    {"https://tavrinai.com:99999/", nullptr, "port out of range"},
    {"https://tavrinai.com:8o/", nullptr, "port with a letter"},
    {"https:///", nullptr, "special URL without host"},
    {"https://user@/", nullptr, "user info without host"},
    {"https://exa mple.com/", nullptr, "space in a host"},
    {"https://\xFF.com/", nullptr, "invalid UTF-8 in a host becomes U+FFFD, which IDNA rejects"},
    {"foo://Tavrinai.COM/", "Tavrinai.COM", "opaque host keeps its case"},
    {"file://localhost/etc", "", "file localhost is the empty host"},
};

TEST(UrlHost, PolicyRelevantSpellings) {
    for (const HostCase& c : kHostCases) {
        const auto u = url::parse(c.input);
        if (c.hostname == nullptr) {
            EXPECT_FALSE(u.has_value()) << c.note << ": " << c.input << " parsed as " << u->href();
        } else {
            ASSERT_TRUE(u.has_value()) << c.note << ": " << c.input;
            EXPECT_EQ(u->hostname(), c.hostname) << c.note << ": " << c.input;
        }
    }
}

struct RelativeCase {
    const char* input;
    const char* href;
};

TEST(UrlRelative, AgainstAPortalPage) {
    const auto base = url::parse("https://tavrinai.com/course/unit/page?x=1#top");
    ASSERT_TRUE(base);
    const RelativeCase cases[] = {
        {"//evil.example/x", "https://evil.example/x"},
        {"\\\\evil.example/x", "https://evil.example/x"},
        {"/\\evil.example/x", "https://evil.example/x"},
        {"https:evil.example", "https://tavrinai.com/course/unit/evil.example"},   // same scheme: relative
        {"http:evil.example", "http://evil.example/"},
        {"../../../../x", "https://tavrinai.com/x"},
        {"%2e%2E/x", "https://tavrinai.com/course/x"},
        {"./.%2e/./x", "https://tavrinai.com/course/x"},
        {"?y", "https://tavrinai.com/course/unit/page?y"},
        {"#z", "https://tavrinai.com/course/unit/page?x=1#z"},
        {"", "https://tavrinai.com/course/unit/page?x=1"},
    };
    for (const auto& c : cases) {
        const auto u = url::parse(c.input, &*base);
        ASSERT_TRUE(u.has_value()) << c.input;
        EXPECT_EQ(u->href(), c.href) << c.input;
    }
}

TEST(UrlComponents, GettersFollowTheUrlApi) {
    const auto u = url::parse("HTTP://us%65r:p@ss@Tavrinai.com:8080/a/../b/%2e/c?q=1 2#f`g");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->href(), "http://us%65r:p%40ss@tavrinai.com:8080/b/c?q=1%202#f%60g");
    EXPECT_EQ(u->protocol(), "http:");
    EXPECT_EQ(u->scheme(), "http");
    EXPECT_EQ(u->username(), "us%65r");
    EXPECT_EQ(u->password(), "p%40ss");
    EXPECT_EQ(u->host(), "tavrinai.com:8080");
    EXPECT_EQ(u->hostname(), "tavrinai.com");
    EXPECT_EQ(u->port(), "8080");
    EXPECT_EQ(u->port_number(), 8080);
    EXPECT_EQ(u->pathname(), "/b/c");
    EXPECT_EQ(u->search(), "?q=1%202");
    EXPECT_EQ(u->hash(), "#f%60g");

    // Empty query and fragment are non-null but give "" like the URL API.
    const auto e = url::parse("https://tavrinai.com/?#");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->href(), "https://tavrinai.com/?#");
    EXPECT_EQ(e->search(), "");
    EXPECT_EQ(e->hash(), "");
    EXPECT_EQ(e->query(), std::optional<std::string_view>(""));

    // No host at all.
    const auto m = url::parse("mailto:someone@tavrinai.com");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->has_host());
    EXPECT_TRUE(m->has_opaque_path());
    EXPECT_EQ(m->hostname(), "");
    EXPECT_EQ(m->pathname(), "someone@tavrinai.com");
}

// Bytes that are not UTF-8 are read as U+FFFD, one per maximal bad sequence,
// and NUL is an ordinary code point.
TEST(UrlInput, InvalidUtf8AndNul) {
    const struct {
        std::string input;
        const char* pathname;
    } cases[] = {
        {"https://x/\xFF", "/%EF%BF%BD"},
        {"https://x/\xE2\x82", "/%EF%BF%BD"},                         // truncated sequence: one U+FFFD
        {"https://x/\xED\xA0\x80", "/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},   // encoded surrogate: three
        {"https://x/\xC0\xAF", "/%EF%BF%BD%EF%BF%BD"},                // overlong form
        {"https://x/\xE2\x82\xAC", "/%E2%82%AC"},                     // valid euro sign untouched
        {std::string("https://x/a\0b", 13), "/a%00b"},
    };
    for (const auto& c : cases) {
        const auto u = url::parse(c.input);
        ASSERT_TRUE(u.has_value());
        EXPECT_EQ(u->pathname(), c.pathname);
    }
}

// Long inputs come out right; the benchmark shows they take linear time.
TEST(UrlInput, LongInputs) {
    std::string dots = "https://tavrinai.com/";
    for (int i = 0; i < 100000; ++i)
        dots += "../";
    auto u = url::parse(dots);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->pathname(), "/");

    std::string segments = "https://tavrinai.com";
    for (int i = 0; i < 100000; ++i)
        segments += "/a";
    for (int i = 0; i < 100000; ++i)
        segments += "/..";
    u = url::parse(segments);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->pathname(), "/");

    const std::string query(1 << 20, 'q');
    u = url::parse("https://tavrinai.com/?" + query);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->search().size(), query.size() + 1);

    // A long run of digits in a host or port fails without overflowing.
    EXPECT_FALSE(url::parse("https://" + std::string(100000, '9') + "/"));
    EXPECT_FALSE(url::parse("https://x:" + std::string(100000, '9') + "/"));
    u = url::parse("https://x:" + std::string(100000, '0') + "8080/");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->port(), "8080");
    EXPECT_FALSE(url::parse("https://[" + std::string(100000, ':') + "]/"));
}

TEST(DomainToAscii, LenientAndStrict) {
    EXPECT_EQ(url::domain_to_ascii("B\xC3\xBC"
                                   "cher.Example"),
              "xn--bcher-kva.example");
    EXPECT_EQ(url::domain_to_ascii("-x.example"), "-x.example");
    EXPECT_EQ(url::domain_to_ascii("-x.example", true), std::nullopt);   // CheckHyphens
    EXPECT_EQ(url::domain_to_ascii("a_b.example"), "a_b.example");
    EXPECT_EQ(url::domain_to_ascii("a_b.example", true), std::nullopt);   // UseSTD3ASCIIRules
    EXPECT_EQ(url::domain_to_ascii(""), std::nullopt);
    EXPECT_EQ(url::domain_to_ascii("a%b"), std::nullopt);   // forbidden domain code point
    EXPECT_EQ(url::parse_host_for_testing("Ex%41mple", false), "example");
    EXPECT_EQ(url::parse_host_for_testing("Ex%41mple", true), "Ex%41mple");
    EXPECT_EQ(url::parse_host_for_testing("0x7f.1", false), "127.0.0.1");
    EXPECT_EQ(url::parse_host_for_testing("[::]", true), "[::]");
}

}   // namespace
