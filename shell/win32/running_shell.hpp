#pragma once
// The Win32 implementation of the application: owns the window class and the
// open windows, and runs the message loop.

#include "com_apartment.hpp"
#include "engine_environment.hpp"
#include "handles.hpp"
#include "shell/application.hpp"
#include "top_level_window.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace shell {

class RunningShell final : public Application {
  public:
    // `engine` makes the web views' environment: the WebView2 loader's in
    // the program, an engine of their own in tests.
    RunningShell(Context context, SetupStep setup, std::wstring window_class, win32::UniqueIcon icon,
                 win32::EnvironmentFactory engine);

    Result<std::filesystem::path> downloads_dir() override;
    Result<WindowHandle> build_window(WindowDescription description) override;

    [[noreturn]] void run(RunNoticeCallback on_notice);

  private:
    void set_up() noexcept;
    void window_closed(const std::string& label) noexcept;
    void notify(RunNotice notice) noexcept;

    // Entered before the first web view is made, on the thread that runs
    // the loop; left after the last window has gone.
    std::optional<win32::ComApartment> apartment_;
    Context context_;
    SetupStep setup_;
    std::wstring window_class_;
    win32::UniqueIcon icon_;   // the class's icon; lives as long as the class
    win32::EnvironmentFactory engine_;
    RunNoticeCallback on_notice_;
    std::map<std::string, std::unique_ptr<win32::TopLevelWindow>> open_windows_;
};

}   // namespace shell
