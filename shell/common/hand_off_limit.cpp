/*
 * Feeds the current steady-clock time to one limiter shared program-wide.
 */
#include "hand_off_limit.hpp"

namespace shell {

bool may_hand_off() noexcept {
    static HandOffLimit limit;
    return limit.admit(HandOffLimit::Clock::now());
}

}   // namespace shell
