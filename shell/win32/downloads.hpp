#pragma once
// Downloads of one WebView2 web view: subscribed to the engine's
// DownloadStarting when made, and to each download's state changes while it
// runs, each handler removed when this goes. Every decision is the download
// session's (common/download_session.hpp); this component only turns the
// engine's events into its calls and its answers into the engine's calls.
// What only this engine needs is done here as such a translation: its own
// download UI is hidden, and its interrupt reasons are told in the session's
// terms.

#include "common/download_session.hpp"
#include "engine_event.hpp"
#include "loop_timers.hpp"
#include "shell/window.hpp"
#include "webview2.hpp"

#include <functional>
#include <map>
#include <string_view>

namespace shell::win32 {

class Downloads final : private DownloadEngine {
  public:
    // Called with each download's address (UTF-8) as it starts, before
    // anything else is done with it.
    using StartNotice = std::function<void(std::string_view address)>;

    // `page` is where the handler's toasts go; it outlives this object.
    Downloads(ICoreWebView2_4* web_view, DownloadNoticeHandler handler, Webview& page, StartNotice started);
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;
    ~Downloads() override = default;

    // The engine's answer to the subscription to DownloadStarting.
    HRESULT subscribed() const noexcept { return subscribed_; }

    // Ends every download while the engine still takes calls: after the
    // controller's Close it ignores them, its handlers' removal too. No
    // download starts from here on. Called before the web view closes.
    void end_all() noexcept {
        starting_.remove();
        session_.end_all(true);
    }

  private:
    struct Running {
        ComPtr<ICoreWebView2DownloadOperation> operation;
        EngineEvent state_changed;
    };

    void on_starting(ICoreWebView2DownloadStartingEventArgs* args) noexcept;
    void steer(ICoreWebView2DownloadStartingEventArgs* args, const ComPtr<ICoreWebView2DownloadOperation>& operation,
               const DownloadSteering& steering) noexcept;
    void on_state_changed(DownloadId id) noexcept;

    bool resume(DownloadId id) noexcept override;
    bool is_interrupted(DownloadId id) noexcept override;
    void stop(DownloadId id) noexcept override;
    void forget(DownloadId id) noexcept override;
    ICoreWebView2DownloadOperation* operation(DownloadId id) const noexcept;

    StartNotice started_;
    std::map<DownloadId, Running> running_;
    LoopTimers timers_;
    DownloadSession session_;   // after what it ends its downloads through
    EngineEvent starting_;      // last: removed first, so no download starts while the rest goes
    HRESULT subscribed_ = E_FAIL;
};

}   // namespace shell::win32
