#pragma once
// The application as the set-up step sees it, and the builder that makes it.

#include "shell/context.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace shell {

class Application {
  public:
    virtual ~Application() = default;

    // The user's Downloads folder as the desktop reports it; an error when it
    // is not configured.
    virtual Result<std::filesystem::path> downloads_dir() = 0;

    // Creates the window and its web view now; labels are unique.
    virtual Result<WindowHandle> build_window(WindowDescription description) = 0;
};

using SetupStep = std::function<Status(Application&)>;

enum class RunNotice { Ready, ExitRequested, Exit };
using RunNoticeCallback = std::function<void(RunNotice)>;

class RunningShell;

// A built application, ready to run its event loop.
class App {
  public:
    explicit App(std::unique_ptr<RunningShell> shell);
    App(App&&) noexcept;
    ~App();

    // Runs the event loop until the last window closes, then ends the
    // process: status 0, or 101 when the set-up step fails.
    [[noreturn]] void run(RunNoticeCallback on_notice) &&;

  private:
    std::unique_ptr<RunningShell> shell_;
};

class Builder {
  public:
    static Builder with_defaults() { return Builder{}; }

    // The one thing the program adds: a step run once, when the loop is
    // ready and before any window exists.
    Builder&& setup(SetupStep step) && {
        setup_ = std::move(step);
        return std::move(*this);
    }

    // Starts the toolkit (which needs a display) but opens no window.
    Result<App> build(Context context) &&;

  private:
    Builder() = default;
    SetupStep setup_;
};

// Writes "error while running <product>: <description>" to standard error and
// ends the process with status 101: the single way start-up fails.
[[noreturn]] void exit_after_fatal_error(std::string_view product_name, const Error& error) noexcept;

}   // namespace shell
