#include "unreachable_page.hpp"

#include "common/kept_documents.hpp"
#include "local_origin.hpp"
#include "text.hpp"

#include <chrono>
#include <utility>

namespace shell::win32 {

std::optional<NetworkFailure> network_failure(COREWEBVIEW2_WEB_ERROR_STATUS status) noexcept {
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE: return NetworkFailure::offline;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return NetworkFailure::dns;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return NetworkFailure::refused;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return NetworkFailure::timed_out;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR:
    // The engine's reference names ConnectionAborted as the end of a
    // navigation handed to another application, but real engines also end a
    // connection lost on the way with it. The window knows the navigations
    // it let go elsewhere (and a page that stopped its own loading), and
    // keeps those from here.
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED: return NetworkFailure::other;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID: return NetworkFailure::tls;
    // A cancel, a sign-in and an unknown status (an HTTP error page) are no
    // failure of the network's.
    default: return std::nullopt;
    }
}

HRESULT refuse_certificate_error(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) noexcept {
    args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
    return S_OK;
}

void put_in_place(ICoreWebView2* web_view, Webview& scripts, const std::string& page, bool in_its_entry) noexcept {
    try {
        // The script runs in the document whose entry the page takes.
        if (in_its_entry)
            (void)scripts.evaluate_script(replacing_location_script(page));   // see above
        else if (web_view != nullptr)
            web_view->Navigate(to_utf16(page).c_str());   // see above
    } catch (...) {
        // Out of memory for the page's address: the engine's own error page stays.
    }
}

UnreachablePage::UnreachablePage(RunScript run_script)
    : retries_(std::string(local_origin)), run_script_(std::move(run_script)) {}

std::optional<std::string> UnreachablePage::navigation_ended(const KeepsAddress& keeps, std::string_view address,
                                                             bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                                             bool error_page) noexcept {
    try {
        if (success) {
            retries_.committed(address);
            if (retries_.page_shown())
                retry_later();
            else
                stop_retrying();
            return std::nullopt;
        }
        const std::optional<NetworkFailure> failure = network_failure(status);
        const std::optional<url::Url> target = failure ? kept_web_address(keeps, address) : std::nullopt;
        if (!target)
            return std::nullopt;
        std::optional<std::string> page = retries_.load_failed(*failure, *target);
        if (!page) {
            retry_later();   // a retry of the page already up: the wait has grown
            // The retry replaced the page's entry, and the engine's error
            // page took it: the page goes back in its place.
            if (error_page)
                return unreachable_page_address(local_origin, *failure, *target);
            return std::nullopt;
        }
        stop_retrying();
        // From the first page on, the network's return retries at once.
        network_.start();
        return page;
    } catch (...) {
        return std::nullopt;   // out of memory: the engine's own error page stays
    }
}

void UnreachablePage::retry_later() noexcept {
    stop_retrying();
    timer_ = timers_.after(retries_.wait(), [this] {
        timer_ = 0;
        retry_now();
    });
}

void UnreachablePage::retry_now() noexcept {
    stop_retrying();
    try {
        std::optional<std::string> script = retries_.retry_script();
        // A navigation under way decides first: it either leaves the page,
        // which ends the retries, or fails, which grows the wait.
        if (script && !run_script_(*script))
            retry_later();
    } catch (...) {
        // Out of memory for the script: the student still has the page's
        // own retry button.
    }
}

void UnreachablePage::network_changed() noexcept {
    if (retries_.network_changed())
        retry_now();
}

void UnreachablePage::stop_retrying() noexcept {
    timers_.cancel(std::exchange(timer_, 0));
}

}   // namespace shell::win32
