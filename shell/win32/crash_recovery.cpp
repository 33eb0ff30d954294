#include "crash_recovery.hpp"

#include "engine_callback.hpp"
#include "engine_failure.hpp"

#include "common/start_up_rule.hpp"

#include <utility>

namespace shell::win32 {

CrashRecovery::CrashRecovery(ICoreWebView2* web_view, TopLevelWindow& window, CrashRecoveryRule& rule,
                             std::function<void()> browser_process_ended)
    : web_view_(web_view), window_(window), rule_(rule), browser_process_ended_(std::move(browser_process_ended)),
      unresponsive_([&window] { return window.handle(); },
                    [this] {
                        web_view_->Reload();   // a failure leaves the page to the engine's keys
                    }) {}

Result<std::unique_ptr<CrashRecovery>> CrashRecovery::make(ICoreWebView2* web_view, TopLevelWindow& window,
                                                           CrashRecoveryRule& rule,
                                                           std::function<void()> browser_process_ended) {
    std::unique_ptr<CrashRecovery> recovery(
        new CrashRecovery(web_view, window, rule, std::move(browser_process_ended)));
    CrashRecovery* following = recovery.get();
    if (HRESULT added =
            recovery->process_failed_.add<&ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed>(
                web_view, ProcessFailed::make([following](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                    return following->on_process_failed(args);
                }));
        FAILED(added))
        return engine_failure("the engine's process failures could not be followed", added);
    return recovery;
}

HRESULT CrashRecovery::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) noexcept {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind)))
        return S_OK;
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // The engine has closed this web view with its browser process, and
        // the page's full-screen element with it. A new one is made once
        // this handler has returned (the engine's event must not wait on
        // the message loop the making runs through) and the old browser
        // process let the user data folder go.
        window_.show_full_screen(false);
        if (browser_process_ended_)
            browser_process_ended_();
        return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        // The engine shows its own error page in the page's place, and a
        // question about waiting for it has nothing left to ask.
        unresponsive_.process_ended();
        if (rule_.reload_by_itself(CrashRecoveryRule::Clock::now()))
            web_view_->Reload();
        return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        // Raised every few seconds while the page's process does not
        // respond. Never a reload by itself, which would lose what the
        // student typed: after a while the student is asked.
        unresponsive_.not_responding();
        return S_OK;
    default:
        // A frame's, the GPU's or a helper's process: the engine starts
        // them again itself, or the page goes on without them, and a
        // frame's content shows the engine's error page. Nothing for the
        // window to do; the one place such failures are dropped.
        return S_OK;
    }
}

BrowserRestart::BrowserRestart(ICoreWebView2Environment* environment, LoopTimers& timers, std::function<void()> post,
                               std::function<void()> make_again)
    : timers_(timers), post_(std::move(post)), make_again_(std::move(make_again)) {
    // Where the engine tells when its browser process let the user data
    // folder go; an older one does not, which is as if it never told.
    if (auto with_exit = query<ICoreWebView2Environment5>(environment, IID_ICoreWebView2Environment5)) {
        try {
            (void)exited_.add<&ICoreWebView2Environment5::add_BrowserProcessExited,
                              &ICoreWebView2Environment5::remove_BrowserProcessExited>(
                with_exit.Get(), BrowserProcessExited::make(
                                     [this](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
                                         return on_exited();
                                     }));
        } catch (...) {
            // Out of memory for the handler: as without the event.
        }
    }
}

BrowserRestart::~BrowserRestart() {
    timers_.cancel(wait_timer_);
}

void BrowserRestart::browser_process_ended() noexcept {
    if (posted_ || waiting_)
        return;
    if (released_ || !exited_.added()) {
        post();
        return;
    }
    waiting_ = true;
    try {
        wait_timer_ = timers_.after(browser_release_wait, [this] {
            // The event never came: made all the same, and tried again while
            // the folder is held. The making ends this object: nothing of it
            // is touched after.
            wait_timer_ = 0;
            if (!std::exchange(waiting_, false))
                return;
            const std::function<void()> make_again = make_again_;
            make_again();
        });
    } catch (...) {
        wait_timer_ = 0;   // out of memory for the task: not waited for, as without the event
    }
    if (wait_timer_ == 0) {
        waiting_ = false;
        post();
    }
}

HRESULT BrowserRestart::on_exited() noexcept {
    released_ = true;
    if (std::exchange(waiting_, false)) {
        // The timer that bounds the wait has nothing left to do.
        timers_.cancel(wait_timer_);
        wait_timer_ = 0;
        post();
    }
    return S_OK;
}

void BrowserRestart::post() noexcept {
    posted_ = true;
    if (post_)
        post_();
}

bool BrowserRestart::take_posted() noexcept {
    return std::exchange(posted_, false);
}

}   // namespace shell::win32
