#pragma once
// The Win32 implementation of the application: the toolkit's side of the
// running shell (running_shell_core.hpp), which owns the window class and
// what each open window needs, and runs the message loop.

#include "com_apartment.hpp"
#include "engine_environment.hpp"
#include "handles.hpp"
#include "common/running_shell_core.hpp"
#include "top_level_window.hpp"

#include <optional>
#include <string>

namespace shell {

class RunningShell final : public RunningShellCore {
  public:
    // `engine` makes the web views' environment: the WebView2 loader's in
    // the program, an engine of their own in tests.
    RunningShell(Context context, SetupStep setup, std::wstring window_class, win32::UniqueIcon icon,
                 win32::EnvironmentFactory engine);
    // The windows go first: they hold the engine's objects, which need the
    // apartment, and use the class and its icon.
    ~RunningShell() override { let_windows_go(); }

    Result<std::filesystem::path> downloads_dir() override;

  private:
    Result<KeptWindow> open_window(WindowDescription description, std::function<void()> on_closed) override;
    void run_loop() override;
    void quit_loop() noexcept override;

    // Entered before the first web view is made, on the thread that runs
    // the loop; left after the last window has gone.
    std::optional<win32::ComApartment> apartment_;
    std::wstring window_class_;
    win32::UniqueIcon icon_;   // the class's icon; lives as long as the class
    win32::EnvironmentFactory engine_;
};

}   // namespace shell
