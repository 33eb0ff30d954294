#pragma once
// The Arabic page that stands in for a page of the window that fails on the
// network (shell/common/unreachable_page.hpp), on WebView2. The engine's
// WebErrorStatus says which failures are the network's; the page is served
// at the local origin like the packaged pages; Win32 timers on the message
// loop run the common retry schedule, and each retry replaces the page's
// history entry (location.replace), so that the first success leaves no
// trace of the page. When the network comes back (network_watch.hpp) the
// page retries at once and its waits start over. A certificate failure gets
// its own wording and never a way past it.

#include "loop_timers.hpp"
#include "network_watch.hpp"
#include "shell/window.hpp"
#include "webview2.hpp"

#include "common/unreachable_page.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell::win32 {

// The failure a main-frame navigation's error stands for; nothing for an
// error that is not the network's: a cancel (the check's, or a newer
// navigation's), the engine ending a navigation itself (a launch of another
// application, a download), a sign-in wanted, or a page the server answered
// with an error of its own.
std::optional<NetworkFailure> network_failure(COREWEBVIEW2_WEB_ERROR_STATUS status) noexcept;

// ServerCertificateErrorDetected: every certificate the engine cannot verify
// is refused, for a page or any resource of one. Left alone, the engine
// would show its own warning page, from which the student could go on.
HRESULT refuse_certificate_error(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) noexcept;

// Puts the page at `page` in place of a main-frame load that failed: in that
// load's history entry when `in_its_entry` (the engine's error page took the
// entry, or the page stands over a packaged page of the local origin, whose
// forward failed), so that going back never lands there; as a navigation of
// its own otherwise. A failure leaves the engine's own error page.
void put_in_place(ICoreWebView2* web_view, Webview& scripts, const std::string& page, bool in_its_entry) noexcept;

class UnreachablePage {
  public:
    // `run_script` runs a script in the window's document, and answers
    // false when it cannot now (a navigation is under way, in whose new
    // document the engine would run it): the retry then waits once more.
    using RunScript = std::function<bool(std::string_view script)>;
    explicit UnreachablePage(RunScript run_script);
    UnreachablePage(const UnreachablePage&) = delete;
    UnreachablePage& operator=(const UnreachablePage&) = delete;

    // A main-frame navigation of `address` that the window let through
    // ended; `error_page` when the engine put its own error page in the
    // navigation's history entry. When it was an address the window keeps
    // and failed on the network, answers the page's address to load in its
    // place: for a new failure, and for a failed retry whose error page took
    // the place of the page already up.
    std::optional<std::string> navigation_ended(const KeepsAddress& keeps, std::string_view address, bool success,
                                                COREWEBVIEW2_WEB_ERROR_STATUS status, bool error_page) noexcept;

  private:
    void retry_later() noexcept;
    void retry_now() noexcept;
    void stop_retrying() noexcept;
    void network_changed() noexcept;

    UnreachableRetries retries_;
    RunScript run_script_;
    LoopTimers timers_;
    UINT_PTR timer_ = 0;
    NetworkWatch network_{[this]() noexcept { network_changed(); }};
};

}   // namespace shell::win32
