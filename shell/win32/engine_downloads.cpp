#include "engine_downloads.hpp"

#include "engine_callback.hpp"
#include "text.hpp"

#include <filesystem>
#include <optional>
#include <utility>

namespace shell::win32 {
namespace {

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

// Completed, and with every byte the server announced. The engine sets the
// total to what it received once all data is saved, and interrupts a body
// that ends early itself; a shortfall left here is still a cut-off body.
bool body_complete(ICoreWebView2DownloadOperation* operation) noexcept {
    INT64 announced = -1;
    INT64 received = 0;
    if (FAILED(operation->get_TotalBytesToReceive(&announced)) || FAILED(operation->get_BytesReceived(&received)))
        return false;
    return announced <= 0 || received >= announced;
}

}   // namespace

EngineDownloads::EngineDownloads(DownloadNoticeHandler handler, Webview& page)
    : handler_(std::move(handler)), page_(page) {}

EngineDownloads::~EngineDownloads() {
    abandon_all();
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
            finish(std::prev(running_.end()), false);
        }
    } catch (...) {
        // Out of memory for a path or a list entry: the download is left to
        // the engine's own handling of the address it proposed.
    }
}

void EngineDownloads::on_state_changed(ICoreWebView2DownloadOperation* operation) noexcept {
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    if (operation == nullptr || FAILED(operation->get_State(&state)) ||
        state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        return;
    for (auto download = running_.begin(); download != running_.end(); ++download) {
        if (download->operation.Get() == operation) {
            finish(download, state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED && body_complete(operation));
            return;
        }
    }
}

void EngineDownloads::finish(Running::iterator download, bool completed) noexcept {
    // Taken out of the list first: whatever the engine or the handler does
    // from here on, this download ends once.
    Download ended = std::move(*download);
    running_.erase(download);
    if (ended.state_changed.value != 0)
        ended.operation->remove_StateChanged(std::exchange(ended.state_changed, {}));

    std::optional<std::filesystem::path> saved;
    if (completed) {
        try {
            // The file the engine completed: normally the staging file itself.
            std::filesystem::path written = ended.files.staging_file();
            LPWSTR raw = nullptr;
            if (SUCCEEDED(ended.operation->get_ResultFilePath(&raw))) {
                std::filesystem::path reported = take_engine_string(raw);
                if (!reported.empty() && reported.parent_path() == ended.files.staging_dir)
                    written = std::move(reported);
            }
            if (move_into_place(ended.files, written))
                saved = ended.files.final_path;
        } catch (...) {
            // Out of memory for a path: the file is not moved, and the
            // download counts as failed below.
        }
    }
    if (!saved)
        discard_download_files(ended.files);
    const bool success = saved.has_value();
    ask(DownloadFinished{ended.url, std::move(saved), success});
}

void EngineDownloads::abandon_all() noexcept {
    while (!running_.empty()) {
        Download& download = running_.front();
        // Unsubscribed before the cancel, whose state change would otherwise
        // report this download a second time.
        if (download.state_changed.value != 0)
            download.operation->remove_StateChanged(std::exchange(download.state_changed, {}));
        download.operation->Cancel();
        finish(running_.begin(), false);
    }
}

}   // namespace shell::win32
