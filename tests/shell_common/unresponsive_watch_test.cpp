// The check of a page that stops responding: running once a second exactly
// while the page does not respond, and the steps of the rule through it.

#include "common/unresponsive_watch.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

using namespace std::chrono_literals;
using Step = UnresponsivePageWatch::Step;

struct CountingCheck : RepeatingCheck {
    bool accept = true;
    int starts = 0;
    int stops = 0;
    bool running = false;
    bool start(std::chrono::milliseconds interval) noexcept override {
        EXPECT_EQ(interval, 1000ms);
        EXPECT_FALSE(running);
        ++starts;
        running = accept;
        return accept;
    }
    void stop() noexcept override {
        EXPECT_TRUE(running);
        ++stops;
        running = false;
    }
};

const UnresponsivePageWatch::Clock::time_point start{};

TEST(UnresponsivePageWatch, ChecksOnlyWhileThePageDoesNotRespondAndAsksThroughTheCheck) {
    CountingCheck check;
    UnresponsivePageWatch watch(true, check);   // an engine that repeats its report
    EXPECT_EQ(watch.not_responding(start), Step::none);
    EXPECT_EQ(watch.not_responding(start + 4s), Step::none);
    EXPECT_EQ(check.starts, 1);   // one check, however many reports

    Step step = Step::none;
    auto at = start + 4s;
    while (step == Step::none && at < start + 11s)
        step = watch.tick(at += 1s);
    EXPECT_EQ(step, Step::ask);
    EXPECT_EQ(at, start + 10s);   // due at the patience, found within a second
    EXPECT_TRUE(check.running);

    // No report for the silence: the page responds again, the question
    // closes, and the check stops by itself.
    EXPECT_EQ(watch.tick(start + 14s), Step::close_question);
    EXPECT_FALSE(check.running);
    EXPECT_EQ(check.stops, 1);
}

TEST(UnresponsivePageWatch, EveryEndStopsTheCheck) {
    struct Case {
        const char* what;
        void (*end)(UnresponsivePageWatch&);
    };
    const Case cases[] = {
        {"responds again", [](UnresponsivePageWatch& watch) { (void)watch.responds_again(); }},
        {"reloaded", [](UnresponsivePageWatch& watch) { watch.reloaded(); }},
    };
    for (const Case& c : cases) {
        CountingCheck check;
        {
            UnresponsivePageWatch watch(false, check);
            (void)watch.not_responding(start);
            ASSERT_TRUE(check.running) << c.what;
            c.end(watch);
            EXPECT_FALSE(check.running) << c.what;
            EXPECT_FALSE(watch.checking()) << c.what;
            (void)watch.not_responding(start + 20s);   // a new spell checks again
            EXPECT_EQ(check.starts, 2) << c.what;
        }
        EXPECT_FALSE(check.running) << c.what << ": the watch's end stops it too";
    }
}

TEST(UnresponsivePageWatch, ACheckTheLoopRefusedIsTriedAgainWithTheNextReport) {
    CountingCheck check;
    check.accept = false;
    UnresponsivePageWatch watch(true, check);
    (void)watch.not_responding(start);
    EXPECT_FALSE(watch.checking());
    check.accept = true;
    (void)watch.not_responding(start + 3s);
    EXPECT_TRUE(watch.checking());
    EXPECT_EQ(check.starts, 2);
    // The reports themselves still ask once the patience ran out.
    EXPECT_EQ(watch.not_responding(start + 10s), Step::ask);
}

}   // namespace
}   // namespace shell
