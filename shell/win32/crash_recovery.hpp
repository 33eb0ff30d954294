#pragma once
// Recovery when the engine's processes fail, on WebView2.
//
// CrashRecovery follows one web view's ProcessFailed. A page whose process
// exited shows the engine's own error page, with a reload button; the window
// reloads once by itself, unless the crash rule (common/crash_recovery.hpp)
// says the page failed again too soon. A page that stops responding is put
// to the student (unresponsive_pages.hpp). The browser process's end closes
// the web view itself: the owner is told, and makes a new one.
//
// BrowserRestart is the hand-off to that new web view, for one environment:
// a new browser process cannot take the user data folder before the old one
// let it go, which BrowserProcessExited tells, before or after ProcessFailed;
// an engine without the event says nothing, and the start-up rule's attempts
// wait for the folder instead.

#include "engine_event.hpp"
#include "loop_timers.hpp"
#include "shell/result.hpp"
#include "top_level_window.hpp"
#include "unresponsive_pages.hpp"
#include "webview2.hpp"

#include "common/crash_recovery.hpp"

#include <functional>
#include <memory>

namespace shell::win32 {

class CrashRecovery {
  public:
    // `rule` (the crash rule of the window, through every web view) and
    // `window` outlive this; `browser_process_ended` is called from the
    // engine's event, once the web view is gone with its browser process.
    static Result<std::unique_ptr<CrashRecovery>> make(ICoreWebView2* web_view, TopLevelWindow& window,
                                                       CrashRecoveryRule& rule,
                                                       std::function<void()> browser_process_ended);
    CrashRecovery(const CrashRecovery&) = delete;
    CrashRecovery& operator=(const CrashRecovery&) = delete;
    // The page goes with the web view, and a question about it.
    ~CrashRecovery() = default;

  private:
    CrashRecovery(ICoreWebView2* web_view, TopLevelWindow& window, CrashRecoveryRule& rule,
                  std::function<void()> browser_process_ended);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) noexcept;

    ComPtr<ICoreWebView2> web_view_;
    TopLevelWindow& window_;
    CrashRecoveryRule& rule_;
    std::function<void()> browser_process_ended_;
    // A page that stops responding: asked about, modal on the window, and
    // reloaded only when the student says so.
    UnresponsivePages unresponsive_;
    EngineEvent process_failed_;
};

class BrowserRestart {
  public:
    // Follows the end of `environment`'s browser process. `post` asks for
    // the new web view from the message loop (the owner then calls
    // take_posted); `make_again` makes it at once, when the bound of the
    // wait ran out. `timers` outlives this.
    BrowserRestart(ICoreWebView2Environment* environment, LoopTimers& timers, std::function<void()> post,
                   std::function<void()> make_again);
    BrowserRestart(const BrowserRestart&) = delete;
    BrowserRestart& operator=(const BrowserRestart&) = delete;
    ~BrowserRestart();

    // ProcessFailed told the browser process ended: the new web view is
    // asked for once the old process let the folder go, or after a bound.
    void browser_process_ended() noexcept;
    // Whether the new web view was asked for from the message loop; asking
    // clears it.
    bool take_posted() noexcept;

  private:
    HRESULT on_exited() noexcept;
    void post() noexcept;

    LoopTimers& timers_;
    std::function<void()> post_;
    std::function<void()> make_again_;
    EngineEvent exited_;
    bool released_ = false;   // BrowserProcessExited came since the browser process started
    bool waiting_ = false;    // for it, within the bound
    bool posted_ = false;
    UINT_PTR wait_timer_ = 0;
};

}   // namespace shell::win32
