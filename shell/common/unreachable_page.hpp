#pragma once
// The Arabic page that stands in for a page of the window that cannot be
// reached, and when the window tries that page again. The page lives on the
// program's local origin (each backend has its own, given here as
// `origin`), so nothing of it is ever asked of the portal. The backend
// maps its engine's errors to the failures below, loads the page, runs the
// timer and reports what happens; the rules are here.

#include <url/url.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The network failures that get the page. Everything else (the engine's
// policy errors, cancellations, a scheme it cannot load) is not the page's.
// A certificate failure gets its own wording and never a way past it.
enum class NetworkFailure { offline, dns, refused, timed_out, other, tls };

inline constexpr std::string_view unreachable_page_path = "/__tv/unreachable";

// The page's address on `origin` ("sorvel://localhost") for a failure
// of `target`: the origin, the path, and "?kind=...&to=...".
std::string unreachable_page_address(std::string_view origin, NetworkFailure failure, const url::Url& target);

// True when `address` is the page's, on `origin`.
bool is_unreachable_page(std::string_view origin, std::string_view address);

// The page's HTML for the query of its address ("kind=...&to=..."), or nothing
// when the query names no known failure or no web address to retry.
std::optional<std::string> unreachable_page_html(std::string_view query);

// The page's HTML for the whole `address` on `origin`, or nothing when
// the address is not the page's or its query names nothing to show.
std::optional<std::string> unreachable_page_for(std::string_view origin, std::string_view address);

// The script that loads `target` in place of the page's own history entry,
// so that the first success leaves no trace of the page: a JavaScript string
// literal that is safe inside an HTML script element too.
std::string replacing_location_script(std::string_view target);

// The waits between retries: 2 s, then twice as long after each failed
// retry, up to a minute; from the start again once the network changes.
class RetrySchedule {
  public:
    static constexpr std::chrono::seconds first_wait{2};
    static constexpr std::chrono::seconds longest_wait{60};

    std::chrono::seconds wait() const noexcept { return wait_; }
    void retry_failed() noexcept { wait_ = wait_ * 2 < longest_wait ? wait_ * 2 : longest_wait; }
    void start_over() noexcept { wait_ = first_wait; }

  private:
    std::chrono::seconds wait_ = first_wait;
};

// One window's retries: which address the page stands in for, whether the
// page is the window's document, and how long the next wait is. The backend
// tells it what its engine did and acts on the answers; its timer is its own.
class UnreachableRetries {
  public:
    explicit UnreachableRetries(std::string origin) : local_origin_(std::move(origin)) {}

    // A main-frame load of `target`, an address the window keeps, failed on
    // the network. When the page for `target` is the window's document, a
    // retry failed: the wait grows, the answer is empty, and the backend
    // starts its timer for wait() again. Otherwise the backend stops its
    // timer and loads the answer, the page's address, in place of the load.
    std::optional<std::string> load_failed(NetworkFailure failure, const url::Url& target);

    // The window committed a document at `address`. Anything but the page
    // ends the retries; the backend stops its timer.
    void committed(std::string_view address);

    // The page is the window's document (also when it was reached through
    // the history, and so stands in for no address of this run).
    bool page_shown() const noexcept { return page_shown_; }
    // The address the page stands in for; empty when there is none.
    const std::string& target() const noexcept { return target_; }

    // How long to wait before the next retry, once the page has loaded.
    std::chrono::seconds wait() const noexcept { return schedule_.wait(); }

    // The network came back. While the page is the window's document, the
    // next wait is the first again and the answer is true: the backend
    // retries at once. Otherwise there is nothing to retry.
    bool network_changed() noexcept {
        if (!page_shown_)
            return false;
        schedule_.start_over();
        return true;
    }

    // The script that retries now, when the page is the window's document
    // and stands in for an address.
    std::optional<std::string> retry_script() const;

  private:
    std::string local_origin_;
    std::string target_;        // the address being retried; empty when no page of ours is up
    bool page_shown_ = false;   // the page is the window's current document
    RetrySchedule schedule_;
};

}   // namespace shell
