// The navigation decision, on what the URL parser makes of tricky addresses:
// the same table on Linux and on Windows, since the same code decides on both.

#include "connecting_page.hpp"
#include "navigation_cases.hpp"

#include <shell/local_origin.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace navigation_cases;

TEST(NavigationDecision, Table) {
    std::vector<std::string> failures;
    for (const Case& c : cases) {
        const std::string address = spell_out(c.address);
        auto parsed = url::parse(address);
        if (!parsed) {
            failures.push_back(address + ": does not parse (" + c.why + ")");
            continue;
        }
        if (navigation_cases::decide_navigation(*parsed) != c.expected)
            failures.push_back(address + " -> host \"" + parsed->hostname() + "\": expected " +
                               (c.expected == allow ? "allow" : "external") + " (" + c.why + ")");
    }
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

TEST(NavigationDecision, ThePortalsOwnStartAddressStaysInside) {
    auto portal = sorvel::parse_portal_url();
    ASSERT_TRUE(portal);
    EXPECT_EQ(navigation_cases::decide_navigation(*portal), allow);
}

// The program opens its first page at the origin the shell serves, and its
// check lets in exactly that origin.
TEST(LocalOrigin, TheConnectingPageIsAtTheShellsOrigin) {
    auto page = sorvel::parse_connecting_page_url();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->href(), sorvel::CONNECTING_PAGE_URL);
    EXPECT_EQ(page->scheme(), shell::local_origin_scheme);
    EXPECT_EQ(page->host(), shell::local_origin_host);
    EXPECT_TRUE(sorvel::is_local_origin(*page));
}

}   // namespace
