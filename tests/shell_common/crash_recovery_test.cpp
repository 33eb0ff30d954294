// The page process's recovery: the first stop reloads by itself, a stop
// within a minute of the last one waits for the student.

#include "common/crash_recovery.hpp"

#include <gtest/gtest.h>

namespace {

using shell::CrashRecoveryRule;
using namespace std::chrono_literals;

TEST(CrashRecoveryRule, ReloadsByItselfOnlyAfterAQuietMinute) {
    CrashRecoveryRule rule;
    const CrashRecoveryRule::Clock::time_point start{};
    struct Stop {
        CrashRecoveryRule::Clock::duration at;
        bool reloads;
    };
    const Stop stops[] = {
        {0s, true},      // the first stop
        {30s, false},    // within the minute: the student decides
        {80s, false},    // a minute after the first, but 50 s after the last
        {140s, true},    // a whole minute after the last
        {141s, false},   // and at once again
        {201s, true},    // exactly a minute later counts as quiet
    };
    for (const Stop& stop : stops)
        EXPECT_EQ(rule.reload_by_itself(start + stop.at), stop.reloads)
            << std::chrono::duration_cast<std::chrono::seconds>(stop.at).count() << " s";
}

}   // namespace
