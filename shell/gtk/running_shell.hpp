#pragma once
// The GTK 3 + WebKitGTK implementation of the application: the toolkit's
// side of the running shell (running_shell_core.hpp), which owns the web
// engine's context and runs GTK's main loop. GTK owns the windows.

#include "glib_ptr.hpp"
#include "common/running_shell_core.hpp"

#include <webkit2/webkit2.h>

namespace shell {

class RunningShell final : public RunningShellCore {
  public:
    RunningShell(Context context, SetupStep setup, gtk::GObjectPtr<WebKitWebContext> web_context);

    Result<std::filesystem::path> downloads_dir() override;

  private:
    Result<KeptWindow> open_window(WindowDescription description, std::function<void()> on_closed) override;
    void run_loop() override;
    void quit_loop() noexcept override;
    static gboolean on_loop_ready(gpointer self) noexcept;

    gtk::GObjectPtr<WebKitWebContext> web_context_;
};

}   // namespace shell
