#pragma once
// The GTK 3 + WebKitGTK implementation of the application: owns the web
// engine's context and the open windows, and runs the event loop.

#include "glib_ptr.hpp"
#include "shell/application.hpp"

#include <set>
#include <string>

#include <webkit2/webkit2.h>

namespace shell {

class RunningShell final : public Application {
  public:
    RunningShell(Context context, SetupStep setup, gtk::GObjectPtr<WebKitWebContext> web_context);

    Result<std::filesystem::path> downloads_dir() override;
    Result<WindowHandle> build_window(WindowDescription description) override;

    [[noreturn]] void run(RunNoticeCallback on_notice);

  private:
    static gboolean on_loop_ready(gpointer self) noexcept;
    void set_up() noexcept;
    void window_closed(const std::string& label) noexcept;
    void notify(RunNotice notice) noexcept;

    Context context_;
    SetupStep setup_;
    gtk::GObjectPtr<WebKitWebContext> web_context_;
    RunNoticeCallback on_notice_;
    std::set<std::string> open_windows_;
};

}   // namespace shell
