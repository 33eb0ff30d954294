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

#include "engine_downloads.hpp"
#include "engine_environment.hpp"
#include "pop_up_stand_ins.hpp"
#include "shell/context.hpp"
#include "shell/window.hpp"
#include "top_level_window.hpp"
#include "unreachable_pages.hpp"
#include "webview2.hpp"

#include "crash_recovery.hpp"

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
    // dialog first. A window closed while this waits leaves
    // `window.handle()` null and answers an error. `factory` is kept, for
    // making the web view again.
    static Result<std::unique_ptr<EngineView>> create(TopLevelWindow& window, PageTable pages,
                                                      const std::filesystem::path& data_folder,
                                                      EnvironmentFactory factory);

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

    EngineView(TopLevelWindow& window, PageTable pages, std::filesystem::path data_folder, EnvironmentFactory factory);

    // Starts making the engine's web view, which then loads `address`. The
    // steps run from the message loop; `making_` tells how far it came.
    void start_making(std::wstring address) noexcept;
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
    EventRegistrationToken download_starting_{};
    EventRegistrationToken process_failed_{};
    EventRegistrationToken full_screen_changed_{};
    EventRegistrationToken permission_requested_{};
    EventRegistrationToken password_requested_{};
    EventRegistrationToken external_launch_{};
    EventRegistrationToken certificate_error_{};
    bool local_origin_filtered_ = false;
    bool local_origin_filtered_by_source_ = false;
    std::optional<EngineDownloads> downloads_;
    UnreachablePages unreachable_;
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
    CrashRecoveryRule crash_recovery_;
    bool make_again_posted_ = false;
    bool minimised_ = false;
};

}   // namespace shell::win32
