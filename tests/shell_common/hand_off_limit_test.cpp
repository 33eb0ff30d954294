// The limit on hand-offs: a few in a row go out, a flood is cut, and the
// count recovers once the window has passed.

#include "common/hand_off_limit.hpp"

#include <gtest/gtest.h>

namespace {

using shell::HandOffLimit;
using namespace std::chrono_literals;

TEST(HandOffLimit, LetsAFewThroughAtOnceThenWaitsForTheWindowToPass) {
    HandOffLimit limit;
    const HandOffLimit::Clock::time_point start{};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limit.admit(start + i * 10ms)) << i;
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE(limit.admit(start + 30ms + i * 5ms)) << i;   // dropped ones do not count
    EXPECT_FALSE(limit.admit(start + 1999ms));
    EXPECT_TRUE(limit.admit(start + 2000ms));    // the first has left the window
    EXPECT_FALSE(limit.admit(start + 2005ms));   // the second is still in it
    EXPECT_TRUE(limit.admit(start + 2010ms));
}

}   // namespace
