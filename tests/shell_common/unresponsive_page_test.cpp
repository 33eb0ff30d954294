// The page that stops responding: asked about after a while, never reloaded
// by itself, and let go when it responds again.

#include "common/unresponsive_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::UnresponsivePageRule;
using Step = UnresponsivePageRule::Step;
using namespace std::chrono_literals;

// What happens, at a time from the start, and the step the rule answers.
enum class Event { report, check, wait, reload, responds };
struct Moment {
    Event event;
    std::chrono::milliseconds at;
    Step step;   // for report, check and responds
};

std::string name(Event event) {
    switch (event) {
    case Event::report: return "report";
    case Event::check: return "check";
    case Event::wait: return "wait";
    case Event::reload: return "reload";
    case Event::responds: return "responds";
    }
    return "?";
}

void run(UnresponsivePageRule& rule, const std::vector<Moment>& moments) {
    const UnresponsivePageRule::Clock::time_point start{};
    for (const Moment& moment : moments) {
        const auto now = start + moment.at;
        Step step = Step::none;
        switch (moment.event) {
        case Event::report: step = rule.not_responding(now); break;
        case Event::check: step = rule.check(now); break;
        case Event::wait: rule.waited(now); break;
        case Event::reload: rule.reloaded(); break;
        case Event::responds: step = rule.responds_again(); break;
        }
        EXPECT_EQ(step, moment.step) << name(moment.event) << " at " << moment.at.count() << " ms";
    }
}

// The engine that repeats its report every few seconds (WebView2).
TEST(UnresponsivePageRule, AsksOnceAfterTenSecondsOfReportsAndLetsGoAfterTenQuiet) {
    UnresponsivePageRule rule(true);
    run(rule, {
                  {Event::report, 0s, Step::none},
                  {Event::report, 5s, Step::none},
                  {Event::check, 9999ms, Step::none},
                  {Event::report, 10s, Step::ask},    // ten seconds since the first report
                  {Event::report, 15s, Step::none},   // one question at a time
                  {Event::check, 16s, Step::none},
                  // "Wait": the wait starts over.
                  {Event::wait, 17s, Step::none},
                  {Event::report, 20s, Step::none},
                  {Event::report, 25s, Step::none},
                  {Event::check, 27s, Step::ask},
                  // No report for ten seconds: it responds again, and the
                  // open question goes.
                  {Event::check, 34999ms, Step::none},
                  {Event::check, 35s, Step::close_question},
                  {Event::check, 60s, Step::none},
                  // A new spell is counted from its own first report.
                  {Event::report, 100s, Step::none},
                  {Event::report, 105s, Step::none},
                  {Event::report, 110s, Step::ask},
                  // "Reload": the reports of a process still not responding
                  // start a new wait.
                  {Event::reload, 111s, Step::none},
                  {Event::report, 115s, Step::none},
                  {Event::report, 124s, Step::none},
                  {Event::report, 125s, Step::ask},
                  // The process exits: the question goes with it.
                  {Event::responds, 126s, Step::close_question},
                  {Event::check, 140s, Step::none},
                  // Responding again before the question: nothing to close,
                  // and the next spell starts from scratch.
                  {Event::report, 200s, Step::none},
                  {Event::check, 210s, Step::none},
                  {Event::report, 211s, Step::none},
                  {Event::report, 220s, Step::none},
                  {Event::report, 221s, Step::ask},
              });
    EXPECT_TRUE(rule.asking());
}

// The engine that says when the page responds again (WebKitGTK): silence
// means nothing, and the question comes from the clock alone.
TEST(UnresponsivePageRule, WithoutRepeatedReportsAsksFromTheClockAndWaitsToBeTold) {
    UnresponsivePageRule rule(false);
    run(rule, {
                  {Event::report, 0s, Step::none},
                  {Event::check, 9s, Step::none},
                  {Event::check, 10s, Step::ask},
                  {Event::check, 60s, Step::none},   // still asking: no second question
                  {Event::wait, 61s, Step::none},
                  {Event::check, 70s, Step::none},
                  {Event::check, 71s, Step::ask},
                  {Event::responds, 72s, Step::close_question},
                  {Event::check, 200s, Step::none},
                  {Event::responds, 201s, Step::none},
              });
    EXPECT_FALSE(rule.unresponsive());
}

}   // namespace
