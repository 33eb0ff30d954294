// The navigation decision, on what the URL parser makes of tricky addresses:
// the same table on Linux and on Windows, since the same code decides on both.

#include "navigation_cases.hpp"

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
        if (sorvel::decide_navigation(*parsed) != c.expected)
            failures.push_back(address + " -> host \"" + parsed->hostname() + "\": expected " +
                               (c.expected == allow ? "allow" : "external") + " (" + c.why + ")");
    }
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

TEST(NavigationDecision, ThePortalsOwnStartAddressStaysInside) {
    auto portal = sorvel::parse_portal_url();
    ASSERT_TRUE(portal);
    EXPECT_EQ(sorvel::decide_navigation(*portal), allow);
}

}   // namespace
