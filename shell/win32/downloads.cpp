#include "downloads.hpp"

#include "engine_callback.hpp"
#include "known_folders.hpp"
#include "text.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <variant>

namespace shell::win32 {
namespace {

// The engine's interrupt reasons, by the reference of each, in the session's terms.
InterruptCause cause_of(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) noexcept {
    switch (reason) {
    // The three the engine "may" restart by itself, from byte 0, and may not.
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT: return InterruptCause::engine_may_restart;
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_SERVER_DOWN: return InterruptCause::network;
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TRANSIENT_ERROR: return InterruptCause::passing_file_error;
    default: return InterruptCause::lasting;
    }
}

DownloadInterruption interruption_of(ICoreWebView2DownloadOperation* operation) noexcept {
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    BOOL can_resume = FALSE;
    // Unknown is read as final: waiting for a resume that never comes would
    // leave the student with neither file nor notice.
    if (FAILED(operation->get_InterruptReason(&reason)) || FAILED(operation->get_CanResume(&can_resume)))
        can_resume = FALSE;
    INT64 received = -1;
    if (FAILED(operation->get_BytesReceived(&received)))
        received = -1;
    return {cause_of(reason), can_resume != FALSE, received};
}

std::string utf8_or_empty(const std::wstring& text) noexcept {
    try {
        return to_utf8(text);
    } catch (...) {
        return {};   // out of memory for the copy: as if the engine could not say
    }
}

}   // namespace

Downloads::Downloads(ICoreWebView2_4* web_view, DownloadNoticeHandler handler, Webview& page, StartNotice started)
    : started_(std::move(started)),
      session_(DownloadSession::Parts{std::move(handler), page, *this, timers_,
                                      program_download_leftovers<LoopTimers>(),
                                      downloads_folder().value_or(std::filesystem::path())}) {
    subscribed_ = starting_.add<&ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting>(
        web_view, DownloadStarting::make([this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            on_starting(args);
            return S_OK;
        }));
}

void Downloads::on_starting(ICoreWebView2DownloadStartingEventArgs* args) noexcept {
    ComPtr<ICoreWebView2DownloadOperation> operation;
    if (FAILED(args->get_DownloadOperation(&operation)) || !operation)
        return;   // nothing to steer: the engine handles it as it would without us
    std::string url = utf8_or_empty(engine_address(operation.Get(), &ICoreWebView2DownloadOperation::get_Uri));
    if (started_) {
        try {
            started_(url);
        } catch (...) {
            // The one who asked to hear of it catches its own; nothing may
            // cross the engine's callback.
        }
    }
    // The engine's own download UI stays hidden, whatever follows.
    args->put_Handled(TRUE);
    DownloadAnswer answer = DownloadRefused{};
    try {
        // The engine's proposal, of which the session keeps the name alone.
        std::filesystem::path proposed;
        if (LPWSTR raw = nullptr; SUCCEEDED(args->get_ResultFilePath(&raw)))
            proposed = take_engine_string(raw);
        answer = session_.request(std::move(url), proposed);
    } catch (...) {
        // Out of memory for the proposal: as a refusal.
    }
    if (const auto* steering = std::get_if<DownloadSteering>(&answer))
        steer(args, operation, *steering);
    else
        args->put_Cancel(TRUE);   // refused, or nowhere to write: before a byte is saved
}

void Downloads::steer(ICoreWebView2DownloadStartingEventArgs* args,
                      const ComPtr<ICoreWebView2DownloadOperation>& operation,
                      const DownloadSteering& steering) noexcept {
    const DownloadId id = steering.id;
    HRESULT subscribed = E_OUTOFMEMORY;
    HRESULT redirected = E_FAIL;
    try {
        Running& running = running_[id];
        running.operation = operation;
        subscribed = running.state_changed.add<&ICoreWebView2DownloadOperation::add_StateChanged,
                                               &ICoreWebView2DownloadOperation::remove_StateChanged>(
            operation.Get(), DownloadStateChanged::make([this, id](ICoreWebView2DownloadOperation*, IUnknown*) {
                on_state_changed(id);
                return S_OK;
            }));
        redirected = args->put_ResultFilePath(steering.staging_file.c_str());
    } catch (...) {
        // Out of memory for its entry or its handler: as a failed subscription.
    }
    if (SUCCEEDED(subscribed) && SUCCEEDED(redirected))
        return;
    // Without its end notice or its own place, the download cannot be kept
    // whole: cancelled before it starts, and told as a failure.
    args->put_Cancel(TRUE);
    running_.erase(id);
    session_.could_not_steer(id);
}

void Downloads::on_state_changed(DownloadId id) noexcept {
    auto found = running_.find(id);
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    if (found == running_.end() || FAILED(found->second.operation->get_State(&state)))
        return;
    ICoreWebView2DownloadOperation* operation = found->second.operation.Get();
    switch (state) {
    case COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS: {
        INT64 received = -1;
        session_.in_progress(id, SUCCEEDED(operation->get_BytesReceived(&received)) ? received : -1);
        return;
    }
    // Completed is a whole body: the engine interrupts one that falls short
    // of its Content-Length itself (SERVER_CONTENT_LENGTH_MISMATCH). Its
    // BytesReceived, the bytes written, is no measure against that length:
    // for a body sent encoded the two differ when it is whole. It is also
    // the last state: nothing more is to be heard of it.
    case COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED: {
        found->second.state_changed.remove();
        DownloadCompletion completion;
        try {
            if (LPWSTR raw = nullptr; SUCCEEDED(operation->get_ResultFilePath(&raw)))
                completion.written = take_engine_string(raw);
        } catch (...) {
            // Out of memory for the path: the staging file, where it was sent.
        }
        session_.completed(id, completion);
        return;
    }
    case COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED: session_.interrupted(id, interruption_of(operation)); return;
    }
}

ICoreWebView2DownloadOperation* Downloads::operation(DownloadId id) const noexcept {
    auto found = running_.find(id);
    return found == running_.end() ? nullptr : found->second.operation.Get();
}

bool Downloads::resume(DownloadId id) noexcept {
    ICoreWebView2DownloadOperation* interrupted = operation(id);
    return interrupted != nullptr && SUCCEEDED(interrupted->Resume());
}

bool Downloads::is_interrupted(DownloadId id) noexcept {
    ICoreWebView2DownloadOperation* download = operation(id);
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    return download != nullptr &&
           (FAILED(download->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
}

void Downloads::stop(DownloadId id) noexcept {
    auto found = running_.find(id);
    if (found == running_.end())
        return;
    // Unsubscribed before the cancel, whose state change would otherwise be
    // heard. The engine stops writing and removes its partial file in its
    // own time; the folder goes after (the session's leftovers).
    found->second.state_changed.remove();
    found->second.operation->Cancel();
}

void Downloads::forget(DownloadId id) noexcept {
    running_.erase(id);
}

}   // namespace shell::win32
