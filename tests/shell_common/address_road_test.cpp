// The road of an address, from the one allow-list: what stays in the window,
// what goes to the browser or to another application, and what goes nowhere.

#include "common/address_road.hpp"

#include "shell/local_origin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::Road;

const shell::AllowedHosts portal_hosts{{"portal.example", "www.portal.example"}, {".cdn.example"}};

TEST(AddressRoad, EachAddressHasOneRoad) {
    struct Case {
        std::string address;
        Road expected;
    };
    const std::vector<Case> cases = {
        {"https://portal.example/lesson", Road::window},
        {"http://www.portal.example/", Road::window},
        {"https://a.b.cdn.example/font.woff", Road::window},
        {"https://cdn.example/", Road::browser},   // a suffix is only ever a subdomain's
        {"https://evilcdn.example/", Road::browser},
        {"https://portal.example.evil.example/", Road::browser},
        {"https://outside.example/page?q=1", Road::browser},
        {std::string(shell::local_origin_root), Road::window},
        {"about:blank", Road::window},
        {"blob:https://portal.example/0b7c", Road::window},
        {"javascript:void(0)", Road::window},
        {"mailto:teacher@portal.example", Road::application},
        {"zoommtg://join?id=1", Road::application},
        {"file:///etc/passwd", Road::dropped},
        {"data:text/html,<p>x</p>", Road::dropped},
        {"not an address", Road::dropped},
        {"https://[::1", Road::dropped},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::road_of(portal_hosts, c.address), c.expected) << c.address;
}

TEST(AddressRoad, WithoutAnAllowListEverythingStaysInTheWindow) {
    for (const char* address : {"https://outside.example/", "mailto:a@b.example", "file:///tmp/x"})
        EXPECT_EQ(shell::road_of(std::nullopt, address), Road::window) << address;
    EXPECT_EQ(shell::road_of(std::nullopt, "not an address"), Road::dropped);
    EXPECT_FALSE(shell::keeps_address_of(std::nullopt));
}

// The window keeps as its own only the web addresses of its hosts: never its
// local origin, nor another scheme on an allowed host.
TEST(AddressRoad, TheWindowKeepsOnlyItsOwnWebAddresses) {
    const shell::KeepsAddress keeps = shell::keeps_address_of(portal_hosts);
    ASSERT_TRUE(keeps);
    EXPECT_TRUE(keeps(*url::parse("https://portal.example/")));
    EXPECT_TRUE(keeps(*url::parse("http://x.cdn.example:8080/")));
    EXPECT_FALSE(keeps(*url::parse("https://outside.example/")));
    EXPECT_FALSE(keeps(*url::parse("ftp://portal.example/")));
    EXPECT_FALSE(keeps(*url::parse(std::string(shell::local_origin_root))));
}

}   // namespace
