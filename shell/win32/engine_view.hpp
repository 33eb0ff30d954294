#pragma once
// The WebView2 web view that fills a top-level window, with everything the
// window description attaches to it: the engine's settings, document-start
// scripts, the main frame's navigations (navigation.hpp), the download
// handler, the packaged pages at the local origin, the page for an
// unreachable address, who may have the engine ask the student anything,
// full screen, and recovery when the engine's processes fail.
//
// The engine makes its environment and controller asynchronously, on this
// thread, through its message loop; the window's build must still answer
// with success or an error. So `create` runs a nested message loop until the
// web view is ready, has failed, or the window was closed meanwhile. A web
// view made again after the engine's browser process ended is made the same
// way, but without waiting: the window's own loop delivers each step.

#include "downloads.hpp"
#include "engine_environment.hpp"
#include "loop_timers.hpp"
#include "navigation.hpp"
#include "permission_prompts.hpp"
#include "shell/context.hpp"
#include "shell/window.hpp"
#include "top_level_window.hpp"
#include "unreachable_page.hpp"
#include "unresponsive_pages.hpp"
#include "webview2.hpp"

#include "common/crash_recovery.hpp"
#include "common/main_frame_document.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace shell::win32 {

class EngineView final : public WindowContent, public Webview {
  public:
    // Creates the web view in `window`'s client area, attaches everything
    // of `window.description()` to it, and starts loading its first address.
    // When no WebView2 runtime is installed, shows the runtime-missing
    // dialog first, and for any other failure the start-up failure's
    // (start_up_failure.hpp), once the start-up rule gave up trying again.
    // A window closed while this waits leaves `window.handle()` null and
    // answers an error. `factory` is kept, for making the web view again;
    // `product_name` names the program in the report of a web view that
    // could not be made again.
    static Result<std::unique_ptr<EngineView>> create(TopLevelWindow& window, PageTable pages,
                                                      const std::filesystem::path& data_folder,
                                                      EnvironmentFactory factory, std::string product_name);

    EngineView(const EngineView&) = delete;
    EngineView& operator=(const EngineView&) = delete;
    // Removes every event handler it added and closes the engine's web view.
    ~EngineView() override;

    void fit(const RECT& client) noexcept override;
    void window_moved() noexcept override;
    void take_focus() noexcept override;
    void minimised(bool minimised) noexcept override;
    void run_posted() noexcept override;

    Status evaluate_script(std::string_view script) override;

  private:
    struct Making;

    EngineView(TopLevelWindow& window, PageTable pages, std::filesystem::path data_folder, EnvironmentFactory factory,
               std::string product_name);

    // Starts making the engine's web view, which then loads `address`. The
    // steps run from the message loop; `making_` tells how far it came.
    // `again`: after the browser process ended, where a failure ends the
    // program once the start-up rule gave up.
    void start_making(std::wstring address, bool again = false) noexcept;
    // One attempt at the environment and its controller.
    void make_environment(const std::shared_ptr<Making>& making) noexcept;
    // The environment or the controller failed with `code`: tried again
    // from a new environment after the rule's wait, or the making fails.
    void creation_failed(const std::shared_ptr<Making>& making, Error why, HRESULT code) noexcept;
    // A making after the browser process ended failed: the student is told,
    // and the program ends, from the message loop.
    void making_again_failed(const Making& making) noexcept;
    // The environment goes, with the handler it was given.
    void release_environment() noexcept;
    // The browser process ended: its web view is made again once it let
    // the user data folder go, or after a bound.
    void browser_process_ended() noexcept;
    HRESULT on_browser_process_exited() noexcept;
    void controller_made(ComPtr<ICoreWebView2Controller> controller);
    void scripts_added(Making& making);
    // The web view of a browser process that ended goes, and a new one is
    // made in its place, loading the address the window kept.
    void make_again() noexcept;
    // The window's stand-in ends, and the web view turns a browser's white.
    void end_stand_in() noexcept;

    Status attach();
    Status apply_settings();
    Status start_adding_scripts();
    // Removes every handler and closes the controller; the view then has no
    // engine until it is made again.
    void detach() noexcept;

    HRESULT on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) noexcept;
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) noexcept;
    HRESULT on_full_screen_changed() noexcept;

    TopLevelWindow& window_;                 // owns this view and outlives it
    const WindowDescription& description_;   // the window's
    PageTable pages_;
    std::filesystem::path data_folder_;
    EnvironmentFactory factory_;
    std::shared_ptr<Making> making_;

    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    EventRegistrationToken web_resource_requested_{};
    EventRegistrationToken process_failed_{};
    EventRegistrationToken full_screen_changed_{};
    EventRegistrationToken permission_requested_{};
    EventRegistrationToken password_requested_{};
    EventRegistrationToken certificate_error_{};
    std::wstring local_origin_filter_;
    bool local_origin_filtered_ = false;
    bool local_origin_filtered_by_source_ = false;
    std::optional<Downloads> downloads_;
    // The main frame's document through every web view made: its last
    // loaded address is what a web view made again loads.
    MainFrameDocument document_;
    UnreachablePage unreachable_;
    PermissionPrompts permission_prompts_;     // its answers hold for the run, through every web view made
    std::unique_ptr<Navigation> navigation_;   // the web view's
    CrashRecoveryRule crash_recovery_;
    // A page that stops responding: asked about, modal on the window, and
    // reloaded only when the student says so.
    UnresponsivePages unresponsive_{[this] { return window_.handle(); },
                                    [this] {
                                        if (web_view_)
                                            web_view_->Reload();   // a failure leaves the page to the engine's keys
                                    }};
    bool make_again_posted_ = false;
    bool minimised_ = false;

    std::string product_name_;
    // BrowserProcessExited of `environment_`, when the engine has it; and
    // whether it came since the environment's browser process started.
    EventRegistrationToken browser_process_exited_{};
    bool browser_released_ = false;
    bool waiting_for_release_ = false;
    // The waits of the start-up rule and for the release; dropped with the view.
    LoopTimers timers_;
};

}   // namespace shell::win32
