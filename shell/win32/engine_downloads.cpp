#include "engine_downloads.hpp"

#include "download_leftovers.hpp"
#include "engine_callback.hpp"
#include "text.hpp"

#include <chrono>
#include <iterator>
#include <utility>

namespace shell::win32 {
namespace {

using namespace std::chrono_literals;

// A completed file that another program holds (a virus scanner reads every
// new file) is moved as soon as it lets go, within a few seconds.
constexpr auto move_retry_interval = 250ms;
constexpr ULONGLONG move_retry_span_ms = 5'000;

// The program's own resumes of a cut network or a passing file error: a
// few, further apart each time, counted afresh once bytes arrive again.
constexpr std::chrono::milliseconds resume_waits[] = {1s, 2s, 4s};
constexpr int automatic_resumes = static_cast<int>(std::size(resume_waits));

// How long a resume the engine may make by itself is waited for. When it
// makes one it does so at once; past this it is not coming, and the program
// resumes the download itself (the same restart from byte 0) within the
// same count, or, that count spent, ends it.
constexpr auto engine_resume_wait = 3s;

enum class AfterInterruption { WaitForTheEngine, Resume, End };

// What an interrupted download is waiting for, by the reference of CanResume
// and of the interrupt reasons.
AfterInterruption after_interruption(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason, bool can_resume) {
    if (!can_resume)
        return AfterInterruption::End;
    switch (reason) {
    // The three the engine "may" resume by itself, from byte 0, and may
    // not: waited for a bounded while only.
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT: return AfterInterruption::WaitForTheEngine;
    // The network went away, or the file was in use or short of handles or
    // memory for a moment. The engine leaves these to the user, whose
    // download UI is hidden here, so the program resumes them, where the
    // file left off.
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_SERVER_DOWN:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TRANSIENT_ERROR: return AfterInterruption::Resume;
    // A cancel, a shutdown, a pause nobody here asked for, a crash, a
    // lasting file or server error: waiting would not mend any of them.
    default: return AfterInterruption::End;
    }
}

std::string operation_url(ICoreWebView2DownloadOperation* operation) {
    LPWSTR raw = nullptr;
    if (FAILED(operation->get_Uri(&raw)))
        return {};
    return to_utf8(take_engine_string(raw));
}

bool names_a_file(const std::filesystem::path& destination) {
    const std::filesystem::path name = destination.filename();
    return destination.is_absolute() && !name.empty() && name != "." && name != "..";
}

}   // namespace

EngineDownloads::EngineDownloads(DownloadNoticeHandler handler, Webview& page)
    : handler_(std::move(handler)), page_(page) {}

EngineDownloads::~EngineDownloads() {
    end_all();   // normally done already, before the engine closed
}

bool EngineDownloads::ask(const DownloadEvent& event) noexcept {
    try {
        return handler_ ? handler_(page_, event) : true;
    } catch (...) {
        // A handler that throws has made no decision; the download goes on
        // as if it had answered yes, since refusing would lose the file.
        return true;
    }
}

void EngineDownloads::on_starting(ICoreWebView2DownloadStartingEventArgs* args) noexcept {
    try {
        ComPtr<ICoreWebView2DownloadOperation> operation;
        if (FAILED(args->get_DownloadOperation(&operation)) || !operation)
            return;   // nothing to steer: the engine handles it as it would without us
        // The engine's own download UI stays hidden, whatever follows.
        args->put_Handled(TRUE);

        LPWSTR proposed_raw = nullptr;
        std::filesystem::path destination;
        if (SUCCEEDED(args->get_ResultFilePath(&proposed_raw)))
            destination = take_engine_string(proposed_raw);
        std::string url = operation_url(operation.Get());
        if (!ask(DownloadRequested{url, destination})) {
            args->put_Cancel(TRUE);   // refused: the handler hears nothing more
            return;
        }

        Result<DownloadFiles> files = names_a_file(destination) ? reserve_download_files(destination)
                                                                : Result<DownloadFiles>(Error{"no file name"});
        if (!files) {
            // Nowhere to write: cancelled before a byte is saved, and told as
            // the failure it is.
            args->put_Cancel(TRUE);
            ask(DownloadFinished{url, std::nullopt, false});
            return;
        }
        Download& download = running_.emplace_back(Download{operation, {}, std::move(files).value(), std::move(url)});
        HRESULT subscribed = operation->add_StateChanged(
            DownloadStateChanged::make([this](ICoreWebView2DownloadOperation* sender, IUnknown*) -> HRESULT {
                on_state_changed(sender);
                return S_OK;
            }).Get(),
            &download.state_changed);
        HRESULT redirected = args->put_ResultFilePath(download.files.staging_file().c_str());
        if (FAILED(subscribed) || FAILED(redirected)) {
            // Without its end notice or its own place, the download cannot
            // be kept whole: it stops here, as a failure.
            args->put_Cancel(TRUE);
            if (FAILED(subscribed))
                download.state_changed = {};
            fail(std::prev(running_.end()));
        }
    } catch (...) {
        // Out of memory for a path or a list entry: the download is left to
        // the engine's own handling of the address it proposed.
    }
}

EngineDownloads::Running::iterator EngineDownloads::find(ICoreWebView2DownloadOperation* operation) noexcept {
    auto download = running_.begin();
    while (download != running_.end() && download->operation.Get() != operation)
        ++download;
    return download;
}

void EngineDownloads::on_state_changed(ICoreWebView2DownloadOperation* operation) noexcept {
    auto download = find(operation);
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    if (download == running_.end() || download->body || FAILED(operation->get_State(&state)))
        return;
    // A resume still waiting is overtaken by whatever happened now.
    timers_.cancel(std::exchange(download->timer, 0));
    switch (state) {
    case COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS:
        // Started, or resumed: progress is counted from here, since a
        // resume may have restarted it from byte 0.
        if (INT64 received = 0; SUCCEEDED(operation->get_BytesReceived(&received)))
            download->received_at_resume = received;
        return;
    // Completed is a whole body: the engine interrupts one that falls short
    // of its Content-Length itself (SERVER_CONTENT_LENGTH_MISMATCH). Its
    // BytesReceived, the bytes written, is no measure against that length:
    // for a body sent encoded the two differ when it is whole.
    case COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED: start_moving(download); return;
    case COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED: on_interrupted(download); return;
    }
}

void EngineDownloads::on_interrupted(Running::iterator download) noexcept {
    ICoreWebView2DownloadOperation* operation = download->operation.Get();
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    BOOL can_resume = FALSE;
    // Unknown is read as final: waiting for a resume that never comes would
    // leave the student with neither file nor notice.
    if (FAILED(operation->get_InterruptReason(&reason)) || FAILED(operation->get_CanResume(&can_resume)))
        can_resume = FALSE;
    bool engine_may_resume = false;
    switch (after_interruption(reason, can_resume != FALSE)) {
    case AfterInterruption::End:
        if (can_resume)
            give_up(download);
        else
            fail(download);
        return;
    case AfterInterruption::WaitForTheEngine: engine_may_resume = true; break;
    case AfterInterruption::Resume: break;
    }
    // Its staging folder and its name stay reserved for the resumed body.
    INT64 received = 0;
    if (FAILED(operation->get_BytesReceived(&received)))
        received = download->received_at_resume;
    if (received > download->received_at_resume)
        download->resumes_without_progress = 0;
    download->received_at_resume = received;
    // The engine is given its wait even when the count is spent: a resume
    // of its own may still come, and only the wait's end is the end.
    if (download->resumes_without_progress >= automatic_resumes && !engine_may_resume) {
        give_up(download);
        return;
    }
    const auto wait = engine_may_resume ? engine_resume_wait : resume_waits[download->resumes_without_progress];
    download->timer = timers_.after(wait, [this, operation] { resume(operation); });
    if (download->timer == 0)
        give_up(download);   // no way to wait: as final as a reason that cannot be resumed
}

void EngineDownloads::resume(ICoreWebView2DownloadOperation* operation) noexcept {
    auto download = find(operation);
    if (download == running_.end())
        return;
    download->timer = 0;
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    if (SUCCEEDED(operation->get_State(&state)) && state != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED)
        return;   // it went on by itself meanwhile
    if (download->resumes_without_progress >= automatic_resumes) {
        give_up(download);   // the engine's own resume did not come, and ours are spent
        return;
    }
    ++download->resumes_without_progress;
    // Its next state says how it went; a refusal now is the end.
    if (FAILED(operation->Resume()))
        give_up(download);
}

void EngineDownloads::start_moving(Running::iterator download) noexcept {
    try {
        // The file the engine completed: normally the staging file itself.
        std::filesystem::path written = download->files.staging_file();
        LPWSTR raw = nullptr;
        if (SUCCEEDED(download->operation->get_ResultFilePath(&raw))) {
            std::filesystem::path reported = take_engine_string(raw);
            if (!reported.empty() && reported.parent_path() == download->files.staging_dir)
                written = std::move(reported);
        }
        download->body = std::move(written);
    } catch (...) {
        // Out of memory for a path: nothing was moved, and nothing can be
        // said about where the body is.
        fail(download);
        return;
    }
    // Completed is the last state; nothing more is to be heard of it.
    if (download->state_changed.value != 0)
        download->operation->remove_StateChanged(std::exchange(download->state_changed, {}));
    download->stop_moving_at = GetTickCount64() + move_retry_span_ms;
    try_moving(download->operation.Get());
}

bool EngineDownloads::move_into_place(Download& download) noexcept {
    // Only the staged file can take the reserved name; a body the engine put
    // elsewhere in the folder stays where it is.
    try {
        return *download.body == download.files.staging_file() && shell::move_into_place(download.files);
    } catch (...) {
        return false;   // out of memory for a path: as a move that failed
    }
}

void EngineDownloads::try_moving(ICoreWebView2DownloadOperation* operation) noexcept {
    auto download = find(operation);
    if (download == running_.end() || !download->body)
        return;
    download->timer = 0;
    if (move_into_place(*download)) {
        saved(download, false);
        return;
    }
    // Usually another program that holds one of the files (a virus
    // scanner, an indexer) and lets go within seconds. Meanwhile the folder
    // holds a whole body: should the program end before it moves, a later
    // start must leave it where it is.
    unmark_staging_dir(download->files);
    if (GetTickCount64() < download->stop_moving_at) {
        download->timer = timers_.after(move_retry_interval, [this, operation] { try_moving(operation); });
        if (download->timer != 0)
            return;
    }
    keep(download);
}

EngineDownloads::Download EngineDownloads::take(Running::iterator download) noexcept {
    // Taken out of the list first: whatever the engine or the handler does
    // from here on, this download ends once.
    Download ended = std::move(*download);
    running_.erase(download);
    if (ended.state_changed.value != 0)
        ended.operation->remove_StateChanged(std::exchange(ended.state_changed, {}));
    timers_.cancel(std::exchange(ended.timer, 0));
    return ended;
}

void EngineDownloads::fail(Running::iterator download) noexcept {
    Download ended = take(download);
    discard_when_released(std::move(ended.files));
    ask(DownloadFinished{ended.url, std::nullopt, false});
}

void EngineDownloads::give_up(Running::iterator download) noexcept {
    // The engine could still resume it, by itself or from its own download
    // UI. Cancelled once its end notice can no longer come from here, so
    // that nothing writes behind the failure told.
    ComPtr<ICoreWebView2DownloadOperation> operation = download->operation;
    if (download->state_changed.value != 0)
        operation->remove_StateChanged(std::exchange(download->state_changed, {}));
    operation->Cancel();   // refused: its partial file is still removed with the folder once let go
    fail(download);
}

void EngineDownloads::keep(Running::iterator download) noexcept {
    // A whole body is never deleted: where it cannot take its name, it stays
    // where it is, and the notice says where.
    if (!keep_whole_body(download->files, *download->body)) {
        fail(download);   // it is gone already (a scanner's quarantine): only the folder is left
        return;
    }
    // Renaming the folder would fail as the move did while the file in it is
    // held; it can still stop being hidden.
    const std::filesystem::path& folder = download->files.staging_dir;
    if (const DWORD attributes = GetFileAttributesW(folder.c_str()); attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
    saved(download, true);
}

void EngineDownloads::saved(Running::iterator download, bool kept_elsewhere) noexcept {
    Download ended = take(download);
    std::filesystem::path where = kept_elsewhere ? std::move(*ended.body) : std::move(ended.files.final_path);
    ask(DownloadFinished{ended.url, std::move(where), true, kept_elsewhere});
}

void EngineDownloads::end_all() noexcept {
    while (!running_.empty()) {
        auto download = running_.begin();
        timers_.cancel(std::exchange(download->timer, 0));
        if (download->body) {
            // A whole body: one last try, and otherwise it stays.
            if (move_into_place(*download))
                saved(download, false);
            else
                keep(download);
            continue;
        }
        // Unsubscribed before the cancel, whose state change would otherwise
        // report this download a second time. The engine stops writing and
        // removes its partial file in its own time; the folder goes after.
        if (download->state_changed.value != 0)
            download->operation->remove_StateChanged(std::exchange(download->state_changed, {}));
        download->operation->Cancel();
        fail(download);
    }
}

}   // namespace shell::win32
