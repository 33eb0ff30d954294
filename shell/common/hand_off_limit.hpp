#pragma once
// How many addresses the program may hand to other applications in a short
// time. A page that follows hundreds of links in one go (named targets, a
// script in a loop) must not open a browser window for each of them; a
// click, a redirect or a few in a row still go out at once.

#include <array>
#include <chrono>
#include <cstddef>

namespace shell {

class HandOffLimit {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t launches = 3;
    static constexpr Clock::duration window = std::chrono::seconds(2);

    // True when one more hand-off at `now` keeps within `launches` in any
    // `window`; it then counts as made.
    bool admit(Clock::time_point now) noexcept {
        if (made_ == launches) {
            // The oldest of the last few hand-offs: within the window, the
            // limit is reached.
            if (now - recent_[next_] < window)
                return false;
        } else {
            ++made_;
        }
        recent_[next_] = now;
        next_ = (next_ + 1) % launches;
        return true;
    }

  private:
    std::array<Clock::time_point, launches> recent_{};
    std::size_t next_ = 0;   // the oldest entry once all are made
    std::size_t made_ = 0;
};

// The program's one limit, shared by every hand-off of either backend: to the
// default browser, to a scheme's handler, and the engine's own launches of
// other applications. Main thread only, as every hand-off starts there.
bool may_hand_off() noexcept;

}   // namespace shell
