// The fake engine's downloads: an operation goes through the states the
// reference names, writes to a partial file of its own beside the result
// name and renames it at the end, and holds that file open while it writes,
// as a browser does, so that nobody else can delete it meanwhile.

#include "fake_engine/fake_engine.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fake_engine {
namespace {

// ICoreWebView2Controller::Close: after it, "most methods will fail". The
// reference names no error code; this is the one the engine answers for a
// call its state does not allow.
constexpr HRESULT invalid_state = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

bool resumes_by_itself(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    // ICoreWebView2DownloadOperation::get_CanResume: only these may resume
    // without the host calling anything.
    return reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE ||
           reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH ||
           reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT;
}

}   // namespace

DownloadOperation::DownloadOperation(Engine& engine, std::wstring address, INT64 total_bytes)
    : uri(std::move(address)), total(total_bytes), engine_(engine) {}

bool DownloadOperation::closed() const {
    return engine_.controller && engine_.controller->closed;
}

HRESULT DownloadOperation::add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                            EventRegistrationToken* token) {
    if (closed())
        return invalid_state;
    return state_changed.add(handler, token, "StateChanged");
}
HRESULT DownloadOperation::remove_StateChanged(EventRegistrationToken token) {
    if (closed()) {
        calls().push_back("remove_StateChanged after Close");
        return invalid_state;
    }
    return state_changed.remove(token, "StateChanged");
}
HRESULT DownloadOperation::get_Uri(LPWSTR* value) {
    if (closed())
        return invalid_state;
    *value = engine_string(uri);
    return S_OK;
}
HRESULT DownloadOperation::get_TotalBytesToReceive(INT64* value) {
    if (closed())
        return invalid_state;
    // ICoreWebView2DownloadOperation::get_TotalBytesToReceive: -1 when the
    // server announced no length.
    *value = total;
    return S_OK;
}
HRESULT DownloadOperation::get_BytesReceived(INT64* value) {
    if (closed())
        return invalid_state;
    *value = received;
    return S_OK;
}
HRESULT DownloadOperation::get_ResultFilePath(LPWSTR* value) {
    if (closed())
        return invalid_state;
    *value = engine_string(result_file_path);
    return S_OK;
}
HRESULT DownloadOperation::get_State(COREWEBVIEW2_DOWNLOAD_STATE* value) {
    if (closed())
        return invalid_state;
    *value = state;
    return S_OK;
}
HRESULT DownloadOperation::get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* value) {
    if (closed())
        return invalid_state;
    *value = interrupt_reason;
    return S_OK;
}
HRESULT DownloadOperation::get_CanResume(BOOL* value) {
    if (closed())
        return invalid_state;
    *value = state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED && can_resume;
    return S_OK;
}

HRESULT DownloadOperation::Cancel() {
    if (closed()) {
        calls().push_back("DownloadOperation.Cancel after Close");
        return invalid_state;
    }
    calls().push_back("DownloadOperation.Cancel");
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED)
        return S_OK;
    // ICoreWebView2DownloadOperation::Cancel and ICoreWebView2_4's
    // DownloadStarting: a cancelled download is not saved and ends
    // interrupted with USER_CANCELED. The engine does it in its own time:
    // until then it still holds the partial file.
    ComPtr<DownloadOperation> self(this);
    engine_.post([self] {
        self->release_partial();
        DeleteFileW(self->partial_file().c_str());
        self->state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
        self->interrupt_reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
        self->can_resume = false;
        self->tell_state();
    });
    return S_OK;
}

HRESULT DownloadOperation::Resume() {
    if (closed()) {
        calls().push_back("DownloadOperation.Resume after Close");
        return invalid_state;
    }
    calls().push_back("DownloadOperation.Resume");
    // ICoreWebView2DownloadOperation::Resume: an interrupted download that
    // CanResume goes back to IN_PROGRESS. For any other the reference names
    // no answer; refusing shows a caller that does not check.
    if (state != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED || !can_resume)
        return invalid_state;
    ComPtr<DownloadOperation> self(this);
    engine_.post([self] {
        if (self->state != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED || !self->can_resume)
            return;   // cancelled meanwhile
        // ICoreWebView2DownloadOperation::get_CanResume: for the reasons the
        // engine may resume by itself, progress "may be restarted with
        // BytesReceived reset to 0". The page does not say whether a resume
        // the host asks for does the same; the stricter reading is that it
        // does, whoever resumes, so that BytesReceived can go down.
        const bool restarts = resumes_by_itself(self->interrupt_reason);
        if (restarts)
            self->received = 0;
        try {
            self->write_partial({}, restarts);
        } catch (const std::exception& error) {
            unexpected_calls().emplace_back(error.what());   // seen by the test, never thrown into the loop
        }
        self->state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
        self->interrupt_reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
        self->can_resume = false;
        self->tell_state();
    });
    return S_OK;
}

void DownloadOperation::started(const DownloadStartingArgs& answered) {
    // ICoreWebView2DownloadOperation::get_ResultFilePath: the host's answer
    // to DownloadStarting is where the download goes.
    result_file_path = answered.result_file_path;
    if (answered.cancel) {
        state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
        interrupt_reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
        return;
    }
    write_partial({}, true);
}

void DownloadOperation::receive(std::string_view bytes) {
    if (state != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        throw std::logic_error("bytes for a download that is not in progress");
    write_partial(bytes, false);
    received += static_cast<INT64>(bytes.size());
}

void DownloadOperation::interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason, bool resumable) {
    if (state != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        throw std::logic_error("an interruption of a download that is not in progress");
    // The partial file stays for a resumption; the engine no longer holds it.
    release_partial();
    // COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH: "Partial
    // file did not match the expected hash and was deleted."
    if (reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH)
        DeleteFileW(partial_file().c_str());
    state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    interrupt_reason = reason;
    can_resume = resumable;
    tell_state();
}

void DownloadOperation::resume_by_itself() {
    // ICoreWebView2DownloadOperation::get_CanResume: these resume without
    // the host, "with BytesReceived reset to 0".
    if (state != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED || !can_resume || !resumes_by_itself(interrupt_reason))
        throw std::logic_error("the engine does not resume this download by itself");
    received = 0;
    write_partial({}, true);
    state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    interrupt_reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    can_resume = false;
    tell_state();
}

void DownloadOperation::complete(const std::function<void(const std::wstring& file)>& meanwhile) {
    if (state != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        throw std::logic_error("completion of a download that is not in progress");
    // COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CONTENT_LENGTH_MISMATCH:
    // a body shorter than its Content-Length is an interruption, never
    // COMPLETED ("The download completed successfully"). Only a decoded body
    // may differ from the length the server announced.
    if (!content_encoded && total >= 0 && received < total)
        throw std::logic_error("the engine interrupts a body shorter than its Content-Length; it never completes it");
    release_partial();
    // The partial file becomes the result only now, under the name the host
    // chose (ICoreWebView2DownloadStartingEventArgs::put_ResultFilePath: an
    // existing file of that name is overwritten).
    if (!MoveFileExW(partial_file().c_str(), result_file_path.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::runtime_error("the fake engine could not rename its partial file");
    if (meanwhile)
        meanwhile(result_file_path);
    state = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
    tell_state();
}

void DownloadOperation::write_partial(std::string_view bytes, bool from_start) {
    if (!partial_) {
        // ICoreWebView2DownloadStartingEventArgs::get_ResultFilePath: "If
        // the directory does not exist, it is created."
        const std::wstring file = partial_file();
        std::error_code ignored;   // a folder that cannot be made fails the open below
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
        // Written with others allowed to read, never to delete or rename.
        HANDLE opened = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    from_start ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE)
            throw std::runtime_error("the fake engine could not open its partial file");
        partial_.reset(opened);
        SetFilePointer(opened, 0, nullptr, FILE_END);
    }
    DWORD written = 0;
    if (!bytes.empty() &&
        (!WriteFile(partial_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
         written != bytes.size()))
        throw std::runtime_error("the fake engine could not write its partial file");
}

void DownloadOperation::release_partial() noexcept {
    partial_.reset();
}

void DownloadOperation::tell_state() {
    // ICoreWebView2Controller::Close: event handlers stop running.
    if (closed())
        return;
    state_changed.fire(static_cast<ICoreWebView2DownloadOperation*>(this), static_cast<IUnknown*>(nullptr));
}

ComPtr<DownloadOperation> download_by_navigation(Engine& engine, const std::wstring& uri, const std::wstring& proposed,
                                                 INT64 total, bool completed_first) {
    WebView& view = *engine.web_view.Get();
    // A link the student follows: ICoreWebView2NavigationStartingEventArgs::
    // get_IsUserInitiated.
    auto started = view.fire_navigation_starting(uri, false, 0, true);
    if (started->cancel)
        return nullptr;   // ended already, as cancelled, and no download begins
    auto operation = make<DownloadOperation>(engine, uri, total);
    // ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess: FALSE when
    // "the load for the navigation did not reach the expected completion",
    // as a navigation whose answer became a download does not: no document
    // of its own replaces the page. The reference names no WebErrorStatus
    // for it; the one it names for a navigation that ended without a
    // document of its own is ConnectionAborted (ICoreWebView2_18's
    // LaunchingExternalUriScheme, and window.stop() in
    // ICoreWebView2NavigationCompletedEventArgs2::get_HttpStatusCode).
    auto end_navigation = [&] {
        view.fire_navigation_completed(started->navigation_id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    };
    if (completed_first)
        end_navigation();
    view.fire_download_starting(operation, proposed);
    if (!completed_first)
        end_navigation();
    return operation;
}

HRESULT DownloadStartingArgs::get_DownloadOperation(ICoreWebView2DownloadOperation** value) {
    *value = operation.Get();
    operation->AddRef();
    return S_OK;
}
HRESULT DownloadStartingArgs::get_Cancel(BOOL* value) {
    *value = cancel;
    return S_OK;
}
HRESULT DownloadStartingArgs::put_Cancel(BOOL value) {
    calls().push_back("DownloadStarting.put_Cancel " + std::to_string(value));
    cancel = value != FALSE;
    return S_OK;
}
HRESULT DownloadStartingArgs::get_ResultFilePath(LPWSTR* value) {
    *value = engine_string(result_file_path);
    return S_OK;
}
HRESULT DownloadStartingArgs::put_ResultFilePath(LPCWSTR value) {
    calls().push_back("DownloadStarting.put_ResultFilePath");
    result_file_path = text(value);
    return S_OK;
}
HRESULT DownloadStartingArgs::get_Handled(BOOL* value) {
    *value = handled;
    return S_OK;
}
HRESULT DownloadStartingArgs::put_Handled(BOOL value) {
    calls().push_back("DownloadStarting.put_Handled " + std::to_string(value));
    handled = value != FALSE;
    return S_OK;
}

}   // namespace fake_engine
