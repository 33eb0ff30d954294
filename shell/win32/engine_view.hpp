#pragma once
// The WebView2 web view that fills a top-level window, with everything the
// window description attaches to it: the engine's settings, document-start
// scripts, the navigation check, the download handler, the packaged pages at
// the local origin, the page for an unreachable address, who may have the
// engine ask the student anything, full screen, and recovery when the
// engine's processes fail.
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
#include "permission_prompts.hpp"
#include "pop_up_stand_ins.hpp"
#include "shell/context.hpp"
#include "shell/window.hpp"
#include "top_level_window.hpp"
#include "unreachable_pages.hpp"
#include "unresponsive_pages.hpp"
#include "webview2.hpp"

#include "common/crash_recovery.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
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

    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) noexcept;
    HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) noexcept;
    HRESULT on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) noexcept;
    // The page for an unreachable address in place of a main-frame load of
    // `address` that ended, when the common rule says so.
    void put_unreachable_page(const std::wstring& address, bool succeeded, COREWEBVIEW2_WEB_ERROR_STATUS status,
                              bool shows_error_page) noexcept;
    // A load of `address` ended as aborted: its page waits a moment for a
    // download of the same address, which takes it back.
    void wait_for_download_of(const std::wstring& address, bool shows_error_page) noexcept;
    void forget_aborted_load() noexcept;
    // DownloadStarting, before the downloads hear of it: a download of the
    // main frame's load is that load's end.
    void note_download_start(std::string_view address) noexcept;
    // A main-frame navigation the check let through has not ended yet.
    bool main_navigation_under_way() const noexcept;
    HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) noexcept;
    HRESULT on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) noexcept;
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) noexcept;
    HRESULT on_full_screen_changed() noexcept;
    bool allows(const std::wstring& address) const noexcept;
    // A web address a pop-up asked for loads in this view, if the check lets it.
    void load_in_place(const std::wstring& address) noexcept;
    // The address the main frame is loading, once the check let it through
    // and until it ends; empty when it loads nothing.
    std::string main_load() const noexcept;

    TopLevelWindow& window_;                 // owns this view and outlives it
    const WindowDescription& description_;   // the window's
    PageTable pages_;
    std::filesystem::path data_folder_;
    EnvironmentFactory factory_;
    std::shared_ptr<Making> making_;

    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    EventRegistrationToken navigation_starting_{};
    EventRegistrationToken navigation_completed_{};
    EventRegistrationToken content_loading_{};
    EventRegistrationToken new_window_requested_{};
    EventRegistrationToken web_resource_requested_{};
    EventRegistrationToken process_failed_{};
    EventRegistrationToken full_screen_changed_{};
    EventRegistrationToken permission_requested_{};
    EventRegistrationToken password_requested_{};
    EventRegistrationToken external_launch_{};
    EventRegistrationToken certificate_error_{};
    std::wstring local_origin_filter_;
    bool local_origin_filtered_ = false;
    bool local_origin_filtered_by_source_ = false;
    std::optional<Downloads> downloads_;
    UnreachablePages unreachable_;
    PermissionPrompts permission_prompts_;   // its answers hold for the run, through every web view made
    PopUpStandIns pop_ups_{[this](const std::wstring& address) { load_in_place(address); }};

    // The address a web view made again loads: the last main-frame address
    // the check let through and that finished loading, or the first one.
    std::wstring kept_address_;
    std::map<UINT64, std::wstring> allowed_navigations_;   // by navigation id, until they end
    UINT64 main_load_id_ = 0;                              // the latest of them
    // Of those, the ones whose document (true: the engine's error page in
    // its place) has started loading; and the one the window let go to
    // another application.
    std::map<UINT64, bool> content_loading_ids_;
    UINT64 launched_navigation_ = 0;
    // The main-frame navigation whose answer became a download, and a load
    // that ended as aborted before any download of its address started.
    UINT64 downloaded_navigation_ = 0;
    struct AbortedLoad {
        std::wstring address;
        bool shows_error_page = false;
        UINT_PTR timer = 0;
    };
    std::optional<AbortedLoad> aborted_load_;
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
