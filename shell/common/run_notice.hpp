#pragma once
// Giving the program a run notice, the same way on every backend.

#include <shell/application.hpp>

namespace shell {

// Calls the handler, if there is one. It has no way to report back, so a
// failure of its own is dropped here rather than unwinding through the
// backend's message loop.
void give_run_notice(const RunNoticeCallback& on_notice, RunNotice notice) noexcept;

}   // namespace shell
