#pragma once
// Work that has to wait a little (a retry, a resume) without blocking the
// window: each task runs once, later, from this thread's message loop, on a
// message-only window of its own. Destroying the owner drops every task that
// has not run yet. The downloads' waits (common/download_timers.hpp) run
// on them too.

#include "common/download_timers.hpp"
#include "win32.hpp"

#include <chrono>
#include <functional>
#include <map>

namespace shell::win32 {

class LoopTimers final : public DownloadTimers {
  public:
    ~LoopTimers() override;

    // Runs `task` once, about `delay` from now. Answers the task's id, or 0
    // when no timer could be made (the task then never runs).
    UINT_PTR after(std::chrono::milliseconds delay, std::function<void()> task) noexcept override;
    void cancel(UINT_PTR id) noexcept override;

  private:
    static bool register_class() noexcept;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void run(UINT_PTR id) noexcept;

    HWND window_ = nullptr;   // made on first use, on the thread that uses it
    UINT_PTR last_id_ = 0;
    std::map<UINT_PTR, std::function<void()>> tasks_;
};

}   // namespace shell::win32
