#include "common/main_frame_document.hpp"

namespace shell {

void MainFrameDocument::follow(LoadStep step, std::string_view address) noexcept {
    try {
        switch (step) {
        case LoadStep::started:
            end_load();
            awaiting_download_.clear();   // a newer load overtakes the one that waited
            [[fallthrough]];
        case LoadStep::redirected:
            loading_.assign(address);
            under_way_.assign(address);
            break;
        case LoadStep::committed:
            loading_.clear();
            committed_.assign(address);
            kept_document_ = kept(address);
            document_up_ = !under_way_.empty();
            break;
        case LoadStep::error_page_committed:
            loading_.clear();
            error_page_ = !under_way_.empty();
            break;
        case LoadStep::finished:
            if (!address.empty())
                last_loaded_.assign(address);
            end_load();
            break;
        case LoadStep::failed:
        case LoadStep::page_process_ended: end_load(); break;
        }
    } catch (...) {
        // Out of memory for an address: the window then knows of no
        // document and no load, so nothing is asked of the student until
        // the next document.
        forget_all();
    }
}

void MainFrameDocument::load_handed_elsewhere() noexcept {
    handed_elsewhere_ = !under_way_.empty();
}

DownloadOfLoad MainFrameDocument::download_started(std::string_view address) noexcept {
    if (!awaiting_download_.empty() && awaiting_download_ == address) {
        awaiting_download_.clear();
        return DownloadOfLoad::aborted_load;
    }
    if (!under_way_.empty() && under_way_ == address) {
        became_download_ = true;
        return DownloadOfLoad::load_under_way;
    }
    return DownloadOfLoad::none;
}

AbortedLoad MainFrameDocument::end_aborted() noexcept {
    // A document of its own already up was stopped by the page
    // (window.stop()); the engine's error page in its place is no document.
    const bool windows_own = handed_elsewhere_ || became_download_ || (document_up_ && !error_page_);
    try {
        if (!windows_own)
            awaiting_download_ = under_way_;
    } catch (...) {
        awaiting_download_.clear();   // out of memory: no download will take it back
    }
    end_load();
    return windows_own ? AbortedLoad::windows_own : AbortedLoad::may_be_download;
}

void MainFrameDocument::end_load() noexcept {
    loading_.clear();
    under_way_.clear();
    document_up_ = error_page_ = handed_elsewhere_ = became_download_ = false;
}

void MainFrameDocument::forget_all() noexcept {
    end_load();
    committed_.clear();
    kept_document_.reset();
    awaiting_download_.clear();
}

}   // namespace shell
