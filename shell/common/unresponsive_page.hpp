#pragma once
// A page whose process stops responding (a script in a loop, a machine too
// busy) is never reloaded by itself: what the student typed would be lost,
// and the page may well come back. Once it has not responded for a while,
// the window asks the student whether to wait or to reload; the question
// goes by itself when the page responds again, and the reload by itself is
// left to the crash rule (crash_recovery.hpp) for a process that exited.
//
// Engines tell of it in two ways. One reports "not responding" again and
// again while it lasts and says nothing when it ends: there, no report for
// `silence` means the page responds again. The other says both: there the
// backend calls responds_again() itself.

#include <chrono>
#include <optional>

namespace shell {

class UnresponsivePageRule {
  public:
    using Clock = std::chrono::steady_clock;
    // How long the page has not responded before the question. The first
    // report already comes after the engine saw the page ignore input for a
    // while; ten seconds more let a long script or a busy machine catch up,
    // and do not leave the student long in front of a frozen window.
    static constexpr Clock::duration patience = std::chrono::seconds(10);
    // For an engine that repeats its report every few seconds: no report for
    // this long, twice a report's longest plausible interval, means the page
    // responds again; one late report does not close the question.
    static constexpr Clock::duration silence = std::chrono::seconds(10);

    enum class Step {
        none,
        ask,              // put the question, unless one is open
        close_question,   // an open question is settled by what happened
    };

    // `reports_repeat`: the engine repeats its report and never says the
    // page responds again (so silence tells it).
    explicit UnresponsivePageRule(bool reports_repeat) noexcept : reports_repeat_(reports_repeat) {}

    // The engine reports, at `now`, that the page does not respond.
    Step not_responding(Clock::time_point now) noexcept {
        if (!since_)
            since_ = now;
        last_report_ = now;
        return due(now);
    }

    // Time has passed without a report, to `now`.
    Step check(Clock::time_point now) noexcept {
        if (!since_)
            return Step::none;
        if (reports_repeat_ && now - last_report_ >= silence)
            return settle();
        return due(now);
    }

    // The page responds again, or its process exited (the crash rule then
    // decides on a reload): nothing is asked any more.
    Step responds_again() noexcept { return settle(); }

    // The student's answers. Waiting starts the wait over from `now`; a
    // reload puts a new document in place, and should the process still not
    // respond, the wait starts from its next report.
    void waited(Clock::time_point now) noexcept {
        asking_ = false;
        if (since_)
            since_ = now;
    }
    void reloaded() noexcept {
        asking_ = false;
        since_.reset();
    }

    bool unresponsive() const noexcept { return since_.has_value(); }
    bool asking() const noexcept { return asking_; }

  private:
    Step due(Clock::time_point now) noexcept {
        if (asking_ || now - *since_ < patience)
            return Step::none;
        asking_ = true;
        return Step::ask;
    }
    Step settle() noexcept {
        const bool was_asking = asking_;
        asking_ = false;
        since_.reset();
        return was_asking ? Step::close_question : Step::none;
    }

    bool reports_repeat_;
    std::optional<Clock::time_point> since_;   // the first report of this spell, or the last "wait"
    Clock::time_point last_report_{};
    bool asking_ = false;
};

}   // namespace shell
