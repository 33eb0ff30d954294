#include "running_shell_core.hpp"

#include "run_notice.hpp"
#include "setup_step.hpp"

#include <cstdlib>
#include <utility>

namespace shell {

RunningShellCore::RunningShellCore(Context context, SetupStep setup)
    : context_(std::move(context)), setup_(std::move(setup)) {}

Result<WindowHandle> RunningShellCore::build_window(WindowDescription description) {
    std::string label = description.label;
    if (open_windows_.contains(label))
        return Error{"a window with the label \"" + label + "\" exists already"};
    // Counted from now on, so that a window closed while it is being built
    // is seen to go like any other.
    open_windows_.emplace(label, nullptr);
    Result<KeptWindow> opened = open_window(std::move(description), [this, label] { window_closed(label); });
    const auto entry = open_windows_.find(label);
    if (!opened) {
        if (entry != open_windows_.end())
            open_windows_.erase(entry);
        return std::move(opened).error();
    }
    if (entry != open_windows_.end())
        entry->second = std::move(opened).value();
    return WindowHandle{std::move(label)};
}

void RunningShellCore::run(RunNoticeCallback on_notice) {
    on_notice_ = std::move(on_notice);
    run_loop();
    notify(RunNotice::Exit);
    std::exit(EXIT_SUCCESS);
}

void RunningShellCore::loop_ready() noexcept {
    notify(RunNotice::Ready);
    run_setup_step(setup_, *this, context_.identity.product_name);
}

void RunningShellCore::let_windows_go() noexcept {
    // Out of the table first: a window that says it has gone while it goes
    // finds nothing left to count.
    std::map<std::string, KeptWindow> going = std::exchange(open_windows_, {});
    going.clear();
}

void RunningShellCore::window_closed(const std::string& label) noexcept {
    // What the backend kept of the window goes now; the window is inside its
    // last event and touches nothing of its own after this call.
    open_windows_.erase(label);
    if (!open_windows_.empty())
        return;
    // Nothing in the program objects to exiting, but the notice is still given.
    notify(RunNotice::ExitRequested);
    quit_loop();
}

void RunningShellCore::notify(RunNotice notice) noexcept {
    give_run_notice(on_notice_, notice);
}

}   // namespace shell
