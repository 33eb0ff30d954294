#pragma once
// Downloads of one WebView2 web view, steered through the program's handler.
// The engine alone would put a download under a name that may exist already,
// and show its own download UI; this layer hides that UI, puts every download
// into a name of its own, accepts only complete bodies, and reports each end
// exactly once: completed as success with the final path, interrupted as
// failure with the partial file removed.

#include "download_files.hpp"
#include "shell/window.hpp"
#include "webview2.hpp"

#include <list>
#include <string>

namespace shell::win32 {

class EngineDownloads {
  public:
    // `page` is where the handler's toasts go; it outlives this object.
    EngineDownloads(DownloadNoticeHandler handler, Webview& page);
    EngineDownloads(const EngineDownloads&) = delete;
    EngineDownloads& operator=(const EngineDownloads&) = delete;
    ~EngineDownloads();

    // DownloadStarting of the web view.
    void on_starting(ICoreWebView2DownloadStartingEventArgs* args) noexcept;

    // Every download still running ends as a failure: the engine is gone,
    // so nothing more will be written. Its files go, and the handler hears of
    // it once. Called when the web view closes.
    void abandon_all() noexcept;

  private:
    struct Download {
        ComPtr<ICoreWebView2DownloadOperation> operation;
        EventRegistrationToken state_changed{};
        DownloadFiles files;
        std::string url;
    };
    using Running = std::list<Download>;

    void on_state_changed(ICoreWebView2DownloadOperation* operation) noexcept;
    void finish(Running::iterator download, bool completed) noexcept;
    bool ask(const DownloadEvent& event) noexcept;

    DownloadNoticeHandler handler_;
    Webview& page_;
    Running running_;
};

}   // namespace shell::win32
