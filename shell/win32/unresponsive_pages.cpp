#include "unresponsive_pages.hpp"

#include <utility>

namespace shell::win32 {
namespace {

using Step = UnresponsivePageRule::Step;

UnresponsivePageRule::Clock::time_point now() noexcept {
    try {
        if (const auto& clock = unresponsive_page_clock())
            return clock();
    } catch (...) {
        // A clock that cannot answer: the steady clock's time instead.
    }
    return UnresponsivePageRule::Clock::now();
}

}   // namespace

std::function<UnresponsivePageRule::Clock::time_point()>& unresponsive_page_clock() {
    static std::function<UnresponsivePageRule::Clock::time_point()> clock = &UnresponsivePageRule::Clock::now;
    return clock;
}

// Shared with the question while it is up: the window, and this object with
// it, may go while the question's own loop runs.
struct UnresponsivePages::State : std::enable_shared_from_this<State>, RepeatingCheck {
    State(std::function<HWND()> owner_of_question, std::function<void()> reload_page)
        : owner(std::move(owner_of_question)), reload(std::move(reload_page)) {}

    void act(Step step) noexcept {
        if (step == Step::ask && !question_open && question_timer == 0) {
            // From the message loop, once the engine's event has returned.
            question_timer = timers.after(std::chrono::milliseconds(0), [weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->ask();
            });
            if (question_timer == 0)
                watch.waited(now());   // nothing could be posted: asked again after another wait
        } else if (step == Step::close_question) {
            if (close)
                close();
            timers.cancel(question_timer);
            question_timer = 0;
        }
    }

    // The watch's check, on this loop's timers: one at a time, each armed
    // again after its tick while the watch still checks.
    bool start(std::chrono::milliseconds every) noexcept override {
        interval = every;
        arm();
        return check_timer != 0;
    }
    void stop() noexcept override {
        timers.cancel(check_timer);
        check_timer = 0;
    }
    void arm() noexcept {
        check_timer = timers.after(interval, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->check_timer = 0;
                self->act(self->watch.tick(now()));
                if (self->watch.checking())
                    self->arm();
            }
        });
    }

    void ask() noexcept {
        question_timer = 0;
        if (!watch.asking() || question_open)
            return;
        // Kept for as long as the question is up, whatever goes meanwhile.
        const std::shared_ptr<State> self = shared_from_this();
        question_open = true;
        UnresponsiveAnswer answer = UnresponsiveAnswer::wait;
        try {
            answer = unresponsive_question()(owner ? owner() : nullptr,
                                             [this](CloseQuestion closer) { close = std::move(closer); });
        } catch (...) {
            answer = UnresponsiveAnswer::wait;   // a question that failed loses nothing
        }
        question_open = false;
        close = nullptr;
        // Settled meanwhile (the page responds again, its process exited,
        // the window went): the answer no longer applies.
        if (!alive || !watch.asking())
            return;
        if (answer == UnresponsiveAnswer::reload) {
            watch.reloaded();
            if (reload)
                reload();
        } else {
            // "Wait", or the question closed by the system: the wait starts over.
            watch.waited(now());
        }
    }

    std::function<HWND()> owner;
    std::function<void()> reload;
    LoopTimers timers;
    std::chrono::milliseconds interval{};
    UINT_PTR check_timer = 0;
    UINT_PTR question_timer = 0;
    bool question_open = false;
    CloseQuestion close;   // while the question is up
    bool alive = true;     // false once the window's page has gone
    // The engine repeats its report and says nothing when it ends. Last, so
    // that it goes first, while the timers its check runs on are still there.
    UnresponsivePageWatch watch{true, *this};
};

UnresponsivePages::UnresponsivePages(std::function<HWND()> owner, std::function<void()> reload)
    : state_(std::make_shared<State>(std::move(owner), std::move(reload))) {}

UnresponsivePages::~UnresponsivePages() {
    state_->alive = false;
    state_->act(state_->watch.responds_again());
}

void UnresponsivePages::not_responding() noexcept {
    state_->act(state_->watch.not_responding(now()));
}

void UnresponsivePages::process_ended() noexcept {
    state_->act(state_->watch.responds_again());
}

}   // namespace shell::win32
