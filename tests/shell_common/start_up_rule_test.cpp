// The start-up rule: which failures are tried again, and for how long.

#include "common/start_up_rule.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::StartUpFailure;
using namespace std::chrono_literals;

TEST(StartUpRule, TriesAgainOnlyWhatMayPassByItselfAndGivesUpAfterAFewSeconds) {
    struct Case {
        StartUpFailure failure;
        std::vector<std::optional<std::chrono::milliseconds>> waits;   // after the 1st, 2nd, ... failure
    };
    const std::vector<std::optional<std::chrono::milliseconds>> retried = {250ms, 500ms, 1000ms, 2000ms, std::nullopt};
    const std::vector<std::optional<std::chrono::milliseconds>> never = {std::nullopt};
    const Case cases[] = {
        {StartUpFailure::FolderInUse, retried}, {StartUpFailure::EngineFailed, retried},
        {StartUpFailure::DiskFull, never},      {StartUpFailure::RuntimeUninstalled, never},
        {StartUpFailure::FolderDenied, never},
    };
    for (const Case& one : cases) {
        for (std::size_t failed = 1; failed <= one.waits.size(); ++failed)
            EXPECT_EQ(shell::start_up_retry_wait(one.failure, failed), one.waits[failed - 1])
                << "failure " << static_cast<int>(one.failure) << ", attempt " << failed;
    }
    // Every wait together stays short of what a student waits for a window.
    std::chrono::milliseconds total{};
    for (std::size_t failed = 1; auto wait = shell::start_up_retry_wait(StartUpFailure::FolderInUse, failed); ++failed)
        total += *wait;
    EXPECT_LT(total, 4s);
}

}   // namespace
