#pragma once
// Downloads of one WebView2 web view, steered through the program's handler.
// The engine alone would put a download under a name that may exist already
// or be too long for the folder, and show its own download UI; this layer
// hides that UI, names and stages every download by the common rules
// (download_files.hpp: a name of its own that fits, a marked staging folder
// beside it), keeps every body the engine completed and never deletes one,
// and reports each end exactly once: completed as success with the path
// where the file is, ended for good as failure with its files removed.
//
// An interruption is an end only when nothing will resume it: the program
// resumes a cut network or a passing file error a few times, since the
// student has no download UI to do it from, and waits a bounded while for
// the resumes the engine may make by itself before it makes them itself.

#include "common/download_files.hpp"
#include "loop_timers.hpp"
#include "shell/window.hpp"
#include "webview2.hpp"

#include <filesystem>
#include <list>
#include <optional>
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

    // Ends every download, while the engine still takes calls: after the
    // controller's Close it ignores them. One still running or waiting to
    // resume is cancelled and ends as a failure, its files removed once the
    // engine lets them go; a whole body still waiting for its name gets a
    // last try and otherwise stays where it is. Called before the web view
    // closes.
    void end_all() noexcept;

  private:
    struct Download {
        ComPtr<ICoreWebView2DownloadOperation> operation;
        EventRegistrationToken state_changed{};
        DownloadFiles files;
        std::string url;
        UINT_PTR timer = 0;   // a resume or a move waiting in the loop
        int resumes_without_progress = 0;
        INT64 received_at_resume = -1;
        std::optional<std::filesystem::path> body;   // completed: the file waiting to be moved into place
        ULONGLONG stop_moving_at = 0;
    };
    using Running = std::list<Download>;

    Running::iterator find(ICoreWebView2DownloadOperation* operation) noexcept;
    void on_state_changed(ICoreWebView2DownloadOperation* operation) noexcept;
    void on_interrupted(Running::iterator download) noexcept;
    void resume(ICoreWebView2DownloadOperation* operation) noexcept;
    void start_moving(Running::iterator download) noexcept;
    static bool move_into_place(Download& download) noexcept;
    void try_moving(ICoreWebView2DownloadOperation* operation) noexcept;

    Download take(Running::iterator download) noexcept;
    void fail(Running::iterator download) noexcept;
    void give_up(Running::iterator download) noexcept;   // a failure the engine could still resume
    void keep(Running::iterator download) noexcept;
    void saved(Running::iterator download, bool kept_elsewhere) noexcept;
    bool ask(const DownloadEvent& event) noexcept;

    DownloadNoticeHandler handler_;
    Webview& page_;
    Running running_;
    LoopTimers timers_;
};

}   // namespace shell::win32
