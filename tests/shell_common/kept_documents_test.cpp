// Which documents may ask the student for anything: only those of a web
// address the window keeps, named by their origin as the engines write it.

#include "common/kept_documents.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The window of these tests keeps the portal's host and Google's sign-in.
bool keeps(const url::Url& address) {
    return address.hostname() == "portal.example" || address.hostname() == "accounts.google.com";
}

TEST(KeptDocuments, OnlyAKeptWebAddressMayAsk) {
    struct Case {
        std::string address;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"https://portal.example/sorvel/?app=1", true},
        {"http://portal.example:8080/x", true},
        {"https://PORTAL.example./x", false},   // another host, for the engine too
        {"https://accounts.google.com/signin", true},
        {"https://ads.example/", false},
        {"ftp://portal.example/", false},   // kept host, but no web address
        {"sorvel://localhost/__tv/unreachable?kind=dns&to=https%3A%2F%2Fportal.example%2F", false},
        {"about:blank", false},
        {"blob:https://portal.example/0b4f", false},
        {"data:text/html,x", false},
        {"", false},
        {"not an address", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::kept_web_address(keeps, c.address).has_value(), c.kept) << c.address;
        EXPECT_FALSE(shell::kept_web_address(shell::KeepsAddress(), c.address)) << c.address;
    }
}

// The same text as WebKit's and the URL Standard's serialization of an
// origin, so answers remembered by it match the engine's own queries.
TEST(KeptDocuments, AnOriginIsSchemeHostAndAnyPortButTheDefault) {
    struct Case {
        std::string address;
        std::string origin;
    };
    const std::vector<Case> cases = {
        {"https://tavrinai.com/sorvel/?app=1", "https://tavrinai.com"},
        {"http://127.0.0.1:47613/sorvel/?app=1", "http://127.0.0.1:47613"},
        {"https://accounts.google.com:443/x", "https://accounts.google.com"},
        {"http://EXAMPLE.com:80/", "http://example.com"},
        {"https://[::1]:8443/a", "https://[::1]:8443"},
        {"https://user:pw@a.example/", "https://a.example"},
        {"http://a.example:0/", "http://a.example:0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::web_origin(*url::parse(c.address)), c.origin) << c.address;
}

// A sign-in box over the portal only for the main document's own load of a
// kept address, from its host and port; and for the desktop's proxy.
TEST(KeptDocuments, OnlyTheMainDocumentsOwnHostAndPortMayAskForAPassword) {
    struct Case {
        std::string main;
        std::string host;
        std::uint16_t port;
        bool may_ask;
        bool from_proxy = false;
    };
    const std::vector<Case> cases = {
        {"https://portal.example/sorvel/", "portal.example", 443, true},
        {"http://portal.example/sorvel/", "portal.example", 80, true},
        {"http://portal.example:8080/sorvel/", "portal.example", 8080, true},
        {"https://portal.example/sorvel/", "portal.example", 80, false},
        {"https://portal.example:8443/sorvel/", "portal.example", 443, false},
        {"https://portal.example/sorvel/", "ads.example", 443, false},   // an embedded site
        {"https://portal.example/sorvel/", "", 443, false},
        {"https://ads.example/", "ads.example", 443, false},   // a document the window does not keep
        {"", "portal.example", 443, false},
        // The desktop's proxy, whatever the window loads, or while it loads nothing.
        {"https://ads.example/", "proxy.school.example", 8080, true, true},
        {"", "proxy.school.example", 8080, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::may_ask_for_password(keeps, c.main, c.host, c.port, c.from_proxy), c.may_ask)
            << c.main << " " << c.host << ":" << c.port;
}

}   // namespace
