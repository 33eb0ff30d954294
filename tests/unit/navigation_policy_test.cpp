// The navigation decision, on what the URL parser makes of tricky addresses.
// The shipped build's portal host is tavrinai.com.

#include "navigation_policy.hpp"
#include "portal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sorvel::NavigationDecision;

struct Case {
    const char* address;
    NavigationDecision expected;
    const char* why;
};

constexpr auto allow = NavigationDecision::allow;
constexpr auto external = NavigationDecision::external;

const Case cases[] = {
    {"https://tavrinai.com/sorvel/?app=1", allow, "the start address"},
    {"http://tavrinai.com/sorvel/?app=1", allow, "plain http is treated like https"},
    {"https://www.tavrinai.com/sorvel/", allow, "the www host"},
    {"https://TAVRINAI.COM/Sorvel/", allow, "upper case is lowered by the parser"},
    {"https://tavrinai.com:8443/x#frag", allow, "port, path and fragment play no part"},
    {"https://student:secret@tavrinai.com/", allow, "user info before the portal host"},
    {"https:\\\\tavrinai.com\\sorvel", allow, "backslashes are slashes in web URLs"},
    {"https://\xEF\xBD\x94\xEF\xBD\x81\xEF\xBD\x96\xEF\xBD\x92\xEF\xBD\x89\xEF\xBD\x8E\xEF\xBD\x81\xEF\xBD\x89.com/",
     allow, "full-width letters map to ASCII"},
    {"https://tavr%69nai.com/", allow, "percent-encoded letters are decoded in the host"},
    {"https://tav\trinai.com/", allow, "a tab inside the host is removed"},
    {"https://accounts.google.com/o/oauth2/v2/auth?client_id=x", allow, "Google's sign-in host"},
    {"https://www.google.com/", allow, "a subdomain of Google's web domain"},
    {"https://fonts.gstatic.com/s/tajawal/v9/x.woff2", allow, "a subdomain of Google's static domain"},

    {"https://evil.example/", external, "an outside site"},
    {"https://sub.tavrinai.com/", external, "any other subdomain of the portal"},
    {"https://tavrinai.org/", external, "the portal's name under another top-level domain"},
    {"https://tavrinai.com.evil.example/", external, "the portal's host followed by another domain"},
    {"https://eviltavrinai.com/", external, "a look-alike ending in the portal's host"},
    {"https://wwwxtavrinai.com/", external, "www without its full stop"},
    {"https://tavrinai.com./", external, "a trailing dot is another host by bytes"},
    {"https://google.com/", external, "Google's bare web domain"},
    {"https://gstatic.com/", external, "Google's bare static domain"},
    {"https://evilgoogle.com/", external, "a look-alike without the full stop"},
    {"https://accounts.google.com.evil.example/", external, "the sign-in host followed by another domain"},
    {"https://tavrinai.com@evil.example/", external, "the portal's name as user info"},
    {"https://evil.example\\@tavrinai.com/", external, "a backslash ends the host of a web URL"},
    {"https://evil.example#@tavrinai.com", external, "the portal's name in the fragment"},
    {"https://evil.example/?tavrinai.com", external, "the portal's name in the query"},
    {"http://127.0.0.1:47613/", external, "an IPv4 host"},
    {"http://0x7f.1/", external, "hex IPv4 becomes 127.0.0.1"},
    {"http://[::1]/", external, "an IPv6 host"},
    {"https://xn--tavrina-7za.com/", external, "a punycode look-alike"},

    {"mailto:office@tavrinai.com", allow, "mail is the web view's business"},
    {"tel:+962600000000", allow, "telephone numbers too"},
    {"about:blank", allow, "about:"},
    {"data:text/html,hello", allow, "data:"},
    {"blob:https://evil.example/0b7c", allow, "blob:"},
    {"javascript:alert(1)", allow, "javascript:"},
    {"sorvel://localhost/index.html", allow, "the program's local origin"},
    {"ftp://evil.example/", allow, "only http and https are checked"},
};

TEST(NavigationDecision, Table) {
    int ran = 0;
    std::vector<std::string> failures;
    for (const Case& c : cases) {
        ++ran;
        auto parsed = url::parse(c.address);
        if (!parsed) {
            failures.push_back(std::string(c.address) + ": does not parse (" + c.why + ")");
            continue;
        }
        if (sorvel::decide_navigation(*parsed) != c.expected)
            failures.push_back(std::string(c.address) + " -> host \"" + parsed->hostname() + "\": expected " +
                               (c.expected == allow ? "allow" : "external") + " (" + c.why + ")");
    }
    EXPECT_EQ(ran, static_cast<int>(std::size(cases)));
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

TEST(NavigationDecision, ThePortalsOwnStartAddressStaysInside) {
    auto portal = sorvel::parse_portal_url();
    ASSERT_TRUE(portal);
    EXPECT_EQ(sorvel::decide_navigation(*portal), allow);
}

}   // namespace
