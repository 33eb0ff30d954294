#pragma once
// When the engine's page process stops, the window reloads once by itself.
// A page that brings its process down again within a minute of the last
// stop would otherwise crash in a loop, so then the student decides.

#include <chrono>
#include <optional>

namespace shell {

class CrashRecoveryRule {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration loop_window = std::chrono::minutes(1);

    // Records a stop at `now`. True when the window reloads by itself; false
    // when the last stop was less than `loop_window` ago.
    bool reload_by_itself(Clock::time_point now) noexcept {
        const bool crashed_lately = last_stop_ && now - *last_stop_ < loop_window;
        last_stop_ = now;
        return !crashed_lately;
    }

  private:
    std::optional<Clock::time_point> last_stop_;
};

}   // namespace shell
