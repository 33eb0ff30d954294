// Timeouts of GLib's default main context, each owning its task.

#include "loop_timers.hpp"

#include <memory>
#include <utility>

namespace shell::gtk {

struct LoopTimers::Task {
    LoopTimers* owner;
    Id id;
    std::function<void()> work;
};

LoopTimers::~LoopTimers() {
    for (const auto& [id, source] : sources_)
        g_source_remove(source);   // each task goes with its source
}

DownloadTimers::Id LoopTimers::after(std::chrono::milliseconds delay, std::function<void()> task) noexcept {
    try {
        const Id id = ++last_id_;
        auto owned = std::make_unique<Task>(Task{this, id, std::move(task)});
        auto placed = sources_.emplace(id, 0).first;
        placed->second = g_timeout_add_full(G_PRIORITY_LOW, static_cast<guint>(delay.count()), &LoopTimers::run,
                                            owned.release(), [](gpointer data) { delete static_cast<Task*>(data); });
        return id;
    } catch (...) {
        return 0;   // out of memory for the task: it never runs, as the caller is told
    }
}

void LoopTimers::cancel(Id id) noexcept {
    if (auto found = sources_.find(id); found != sources_.end()) {
        const guint source = found->second;
        sources_.erase(found);
        g_source_remove(source);
    }
}

gboolean LoopTimers::run(gpointer data) noexcept {
    auto* task = static_cast<Task*>(data);
    // Forgotten first: the task may add or cancel others, or end its
    // owner's interest in this one. Its source goes once this returns.
    task->owner->sources_.erase(task->id);
    try {
        std::function<void()> work = std::move(task->work);
        work();
    } catch (...) {
        // The one place a waiting task's failure is dropped: the tasks handed
        // here catch their own, and nothing may cross the main loop.
    }
    return G_SOURCE_REMOVE;
}

}   // namespace shell::gtk
