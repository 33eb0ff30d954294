#pragma once
// The WebView2 web view that fills a top-level window: its environment and
// controller, the engine's settings and document-start scripts, its bounds,
// focus and visibility, and the new web view after the engine's browser
// process ended. What the window description attaches to it is each a
// component of its own, made with the web view and gone with it: the
// navigation check, the download handler, the local origin
// (local_origin.hpp), recovery (crash_recovery.hpp), full screen
// (full_screen.hpp), and the questions to the student (engine_prompts.hpp,
// permission_prompts.hpp, sign_in_prompt.hpp).
//
// The engine makes its environment and controller asynchronously
// (engine_making.hpp); the window's build must still answer with success or
// an error. So `create` runs a nested message loop until the web view is
// ready, has failed, or the window was closed meanwhile. A web view made
// again after the engine's browser process ended is made the same way, but
// without waiting: the window's own loop delivers each step.

#include "engine_downloads.hpp"
#include "engine_environment.hpp"
#include "engine_making.hpp"
#include "loop_timers.hpp"
#include "permission_prompts.hpp"
#include "pop_up_stand_ins.hpp"
#include "shell/context.hpp"
#include "shell/window.hpp"
#include "top_level_window.hpp"
#include "unreachable_pages.hpp"
#include "webview2.hpp"

#include "common/crash_recovery.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace shell::win32 {

class BrowserRestart;

class EngineView final : public WindowContent, public Webview, private MakingOwner {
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
    // Ends every component, with its handlers, and closes the engine's web view.
    ~EngineView() override;

    void fit(const RECT& client) noexcept override;
    void window_moved() noexcept override;
    void take_focus() noexcept override;
    void minimised(bool minimised) noexcept override;
    void run_posted() noexcept override;

    Status evaluate_script(std::string_view script) override;

  private:
    struct Components;

    EngineView(TopLevelWindow& window, PageTable pages, std::filesystem::path data_folder, EnvironmentFactory factory,
               std::string product_name);

    // Starts making the engine's web view, which then loads `address`
    // (engine_making.hpp). `again`: after the browser process ended, where
    // a failure ends the program once the start-up rule gave up.
    void start_making(std::wstring address, bool again = false) noexcept;
    void environment_made(ICoreWebView2Environment* environment) override;
    // The environment goes, with the hand-off to a new web view it had.
    void release_environment() noexcept override;
    // Attaches everything to the controller's web view.
    Result<ICoreWebView2*> controller_made(ComPtr<ICoreWebView2Controller> controller) override;
    void making_failed(const EngineMaking& making) noexcept override;
    // The web view of a browser process that ended goes, and a new one is
    // made in its place, loading the address the window kept.
    void make_again() noexcept;
    // The window's stand-in ends, and the web view turns a browser's white.
    void end_stand_in() noexcept;

    Status attach();
    Status follow_navigation(Components& parts);
    Status follow_downloads(Components& parts);
    // Ends every component and closes the controller; the view then has no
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
    void note_download_start(ICoreWebView2DownloadStartingEventArgs* args) noexcept;
    // A main-frame navigation the check let through has not ended yet.
    bool main_navigation_under_way() const noexcept;
    HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) noexcept;
    bool allows(const std::wstring& address) const noexcept;
    // A web address a pop-up asked for loads in this view, if the check lets it.
    void load_in_place(const std::wstring& address) noexcept;
    // The address the main frame is loading, once the check let it through
    // and until it ends; empty when it loads nothing.
    std::string main_load() const noexcept;

    TopLevelWindow& window_;                 // owns this view and outlives it
    const WindowDescription& description_;   // the window's
    PageTable pages_;
    EngineRecipe recipe_;
    std::shared_ptr<EngineMaking> making_;

    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    std::unique_ptr<BrowserRestart> restart_;   // of environment_
    std::unique_ptr<Components> components_;    // of web_view_
    std::optional<EngineDownloads> downloads_;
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
    CrashRecoveryRule crash_recovery_;   // through every web view made
    bool minimised_ = false;

    std::string product_name_;
    // The waits of the start-up rule and for the release; dropped with the view.
    LoopTimers timers_;
};

}   // namespace shell::win32
