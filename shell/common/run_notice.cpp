#include "run_notice.hpp"

namespace shell {

void give_run_notice(const RunNoticeCallback& on_notice, RunNotice notice) noexcept {
    if (!on_notice)
        return;
    try {
        on_notice(notice);
    } catch (...) {
        // The one place a notice handler's failure is dropped: it has no way to
        // report back, and must not unwind through the message loop.
    }
}

}   // namespace shell
