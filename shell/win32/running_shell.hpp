#pragma once
// The Win32 implementation of the application: owns the window class and the
// open windows, and runs the message loop.

#include "handles.hpp"
#include "shell/application.hpp"
#include "top_level_window.hpp"

#include <map>
#include <memory>
#include <string>

namespace shell {

class RunningShell final : public Application {
  public:
    RunningShell(Context context, SetupStep setup, std::wstring window_class, win32::UniqueIcon icon);

    Result<std::filesystem::path> downloads_dir() override;
    Result<WindowHandle> build_window(WindowDescription description) override;

    [[noreturn]] void run(RunNoticeCallback on_notice);

  private:
    void set_up() noexcept;
    void window_closed(const std::string& label) noexcept;
    void notify(RunNotice notice) noexcept;

    Context context_;
    SetupStep setup_;
    std::wstring window_class_;
    win32::UniqueIcon icon_;   // the class's icon; lives as long as the class
    RunNoticeCallback on_notice_;
    std::map<std::string, std::unique_ptr<win32::TopLevelWindow>> open_windows_;
};

}   // namespace shell
