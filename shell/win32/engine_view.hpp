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

#include "downloads.hpp"
#include "engine_environment.hpp"
#include "engine_making.hpp"
#include "loop_timers.hpp"
#include "permission_prompts.hpp"
#include "navigation.hpp"
#include "shell/context.hpp"
#include "shell/window.hpp"
#include "top_level_window.hpp"
#include "unreachable_page.hpp"
#include "webview2.hpp"

#include "common/crash_recovery.hpp"
#include "common/main_frame_document.hpp"

#include <cstdint>
#include <filesystem>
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
    Status follow_downloads();
    // Ends every component and closes the controller; the view then has no
    // engine until it is made again.
    void detach() noexcept;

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
    // The main frame's document through every web view made: its last
    // loaded address is what a web view made again loads.
    MainFrameDocument document_;
    UnreachablePage unreachable_;
    PermissionPrompts permission_prompts_;     // its answers hold for the run, through every web view made
    std::unique_ptr<Navigation> navigation_;   // of web_view_
    std::optional<Downloads> downloads_;       // of web_view_
    CrashRecoveryRule crash_recovery_;         // through every web view made
    bool minimised_ = false;

    std::string product_name_;
    // The waits of the start-up rule and for the release; dropped with the view.
    LoopTimers timers_;
};

}   // namespace shell::win32
