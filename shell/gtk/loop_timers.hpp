#pragma once
// The waits of downloads on GLib's main loop: each task runs once, later,
// from the loop, at low priority, so that it comes when the window has
// nothing more urgent to do. Destroying the owner drops every task that has
// not run yet.

#include "common/download_timers.hpp"

#include <glib.h>

#include <map>

namespace shell::gtk {

class LoopTimers final : public DownloadTimers {
  public:
    LoopTimers() = default;
    LoopTimers(const LoopTimers&) = delete;
    LoopTimers& operator=(const LoopTimers&) = delete;
    ~LoopTimers() override;

    Id after(std::chrono::milliseconds delay, std::function<void()> task) noexcept override;
    void cancel(Id id) noexcept override;

  private:
    struct Task;
    static gboolean run(gpointer data) noexcept;

    Id last_id_ = 0;
    std::map<Id, guint> sources_;   // each waiting task's GLib source
};

}   // namespace shell::gtk
