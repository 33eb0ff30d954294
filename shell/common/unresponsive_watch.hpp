#pragma once
// The rule of a page that stops responding (unresponsive_page.hpp), with the
// check that finds out when the wait is over or the reports stopped: once a
// second, while the page does not respond, and never otherwise. The backend
// gives it a repeating check of its loop and calls tick() from it; it turns
// its engine's reports into the calls below and does what each Step says.

#include "common/unresponsive_page.hpp"

#include <chrono>

namespace shell {

// A check of a backend's loop that calls the watch's tick() every
// `interval` from start() until stop().
class RepeatingCheck {
  public:
    virtual ~RepeatingCheck() = default;
    // False when the loop could not take it: the next report tries again.
    virtual bool start(std::chrono::milliseconds interval) noexcept = 0;
    virtual void stop() noexcept = 0;
};

class UnresponsivePageWatch {
  public:
    using Clock = UnresponsivePageRule::Clock;
    using Step = UnresponsivePageRule::Step;
    // The question goes at most this long after the rule's patience or
    // silence ran out.
    static constexpr std::chrono::milliseconds interval{1000};

    // `check` outlives this; `reports_repeat` as for the rule.
    UnresponsivePageWatch(bool reports_repeat, RepeatingCheck& check) noexcept : rule_(reports_repeat), check_(check) {}
    UnresponsivePageWatch(const UnresponsivePageWatch&) = delete;
    UnresponsivePageWatch& operator=(const UnresponsivePageWatch&) = delete;
    ~UnresponsivePageWatch() { stop(); }

    // The engine reports, at `now`, that the page does not respond.
    Step not_responding(Clock::time_point now) noexcept {
        const Step step = rule_.not_responding(now);
        if (!checking_ && rule_.unresponsive())
            checking_ = check_.start(interval);
        return step;
    }

    // The backend's check, at `now`.
    Step tick(Clock::time_point now) noexcept {
        const Step step = rule_.check(now);
        if (!rule_.unresponsive())
            stop();
        return step;
    }

    // The page responds again, or its process exited, or it went.
    Step responds_again() noexcept {
        stop();
        return rule_.responds_again();
    }

    // The student's answers (see the rule). After a reload nothing is
    // waited for until the next report.
    void waited(Clock::time_point now) noexcept { rule_.waited(now); }
    void reloaded() noexcept {
        rule_.reloaded();
        stop();
    }

    bool asking() const noexcept { return rule_.asking(); }
    bool checking() const noexcept { return checking_; }

  private:
    void stop() noexcept {
        if (checking_)
            check_.stop();
        checking_ = false;
    }

    UnresponsivePageRule rule_;
    RepeatingCheck& check_;
    bool checking_ = false;
};

}   // namespace shell
