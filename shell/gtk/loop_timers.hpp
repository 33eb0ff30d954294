#pragma once
// The downloads' waits (common/download_timers.hpp) as timeouts of GLib's
// main loop at low priority: a task comes when the window has nothing more
// urgent to do, and goes with its owner if it has not run by then.

#include "common/download_timers.hpp"

#include <glib.h>

#include <map>

namespace shell::gtk {

class LoopTimers final : public DownloadTimers {
  public:
    Id after(std::chrono::milliseconds delay, std::function<void()> task) noexcept override;
    void cancel(Id id) noexcept override;
    ~LoopTimers() override;   // removes the sources of the tasks that have not run

  private:
    std::map<Id, guint> sources_;   // each waiting task's GLib source
    Id last_id_ = 0;

    struct Task;   // a task and where it is listed, owned by its source
    static gboolean run(gpointer task) noexcept;
};

}   // namespace shell::gtk
