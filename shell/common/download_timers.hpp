#pragma once
// The waits of downloads (a resume, another try at a move, the removal of
// files the engine still holds), run later from the window's own loop: each
// backend hands its loop's timers in, so that the rules that wait are written
// once and a task never runs beside other work of the window.

#include <chrono>
#include <cstdint>
#include <functional>

namespace shell {

class DownloadTimers {
  public:
    using Id = std::uintptr_t;   // 0 is no timer

    DownloadTimers() = default;
    // A task's owner hands out its address: the timers stay where they are.
    DownloadTimers(const DownloadTimers&) = delete;
    DownloadTimers& operator=(const DownloadTimers&) = delete;
    virtual ~DownloadTimers() = default;

    // Runs `task` once, about `delay` from now, from the loop. Answers its id,
    // or 0 when no timer could be made (the task then never runs).
    virtual Id after(std::chrono::milliseconds delay, std::function<void()> task) noexcept = 0;
    // Drops a task that has not run yet; 0 and a task that ran are ignored.
    virtual void cancel(Id id) noexcept = 0;
};

}   // namespace shell
