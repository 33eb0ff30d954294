#pragma once
// What the running application does alike on every backend: the windows it
// has open under their unique labels, the run notices, the set-up step at
// the loop's first turn, and the end of the run once the last window has
// gone. Each backend's RunningShell derives from it and adds only its
// toolkit's calls: the Downloads folder, making a window, running and
// quitting the loop.

#include <shell/application.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace shell {

class RunningShellCore : public Application {
  public:
    RunningShellCore(const RunningShellCore&) = delete;
    RunningShellCore& operator=(const RunningShellCore&) = delete;

    // Labels are unique: a window with a label in use is an error, and the
    // window that has it stays as it is. A build that fails leaves the label
    // free.
    Result<WindowHandle> build_window(WindowDescription description) final;

    // Runs the loop until the last window has gone, then ends the process
    // with status 0. Ready comes at the loop's first turn, before the set-up
    // step; ExitRequested once the last window has gone; Exit when the loop
    // has ended. A set-up step that fails ends the process with status 101.
    [[noreturn]] void run(RunNoticeCallback on_notice);

  protected:
    RunningShellCore(Context context, SetupStep setup);
    ~RunningShellCore() override = default;

    const Context& context() const noexcept { return context_; }

    // What the backend keeps of an open window until the window has gone:
    // anything, with its own deleter; empty where the toolkit owns its
    // windows.
    using KeptWindow = std::shared_ptr<void>;

    // Makes and shows the window. `on_closed` runs once the window has gone,
    // which may be before this returns (the student closed it while it was
    // being built): the build still succeeds, and what it returns is let go.
    virtual Result<KeptWindow> open_window(WindowDescription description, std::function<void()> on_closed) = 0;
    // Runs the toolkit's loop until quit_loop, and calls loop_ready at its
    // first turn.
    virtual void run_loop() = 0;
    virtual void quit_loop() noexcept = 0;

    // The loop's first turn: Ready, then the set-up step.
    void loop_ready() noexcept;

    // Lets every open window go now, without a notice: for a backend whose
    // windows must go before something of its own does, from its destructor.
    void let_windows_go() noexcept;

  private:
    void window_closed(const std::string& label) noexcept;
    void notify(RunNotice notice) noexcept;

    Context context_;
    SetupStep setup_;
    RunNoticeCallback on_notice_;
    // The windows being built or open, by label.
    std::map<std::string, KeptWindow> open_windows_;
};

}   // namespace shell
