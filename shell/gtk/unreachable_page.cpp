// An allowed page that fails on the network is replaced by the Arabic page of
// the local origin (shell/common/unreachable_page.hpp) saying what went
// wrong, with a retry button. Here the engine's errors become the common
// failures, and the timers and the network monitor drive the common retries:
// by themselves when the desktop reports that the network changed, and
// otherwise after 2 s, 4 s, 8 s ... up to a minute.
//
// Only network failures of main-frame loads of addresses the window keeps
// are handled here; policy errors, cancellations and outside addresses are
// the navigation check's, which the web view's tracker asks first. A TLS
// failure gets its own wording and never a way past the certificate: the
// engine's policy stays "fail", and no exception is ever made for a
// certificate.
//
// Map: load-failed, load-failed-with-tls-errors and load-changed reach this
// file through the tracker (navigation.cpp) as
// unreachable_pages_take_failure, unreachable_pages_take_tls_failure and
// unreachable_pages_follow; the network monitor's network-changed is
// connected here.

#include "web_context.hpp"
#include "common/unreachable_page.hpp"
#include "window_features.hpp"

#include <gio/gio.h>

namespace shell::gtk {
namespace {

// Which failures are the network's. Everything else (the engine's policy
// errors, cancellations, a scheme it cannot load) is not ours to show.
std::optional<NetworkFailure> network_failure(const GError* error, bool network_available) noexcept {
    if (error == nullptr)
        return std::nullopt;
    if (error->domain == G_RESOLVER_ERROR)
        return network_available ? NetworkFailure::dns : NetworkFailure::offline;
    if (error->domain == G_TLS_ERROR)
        return NetworkFailure::tls;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED: return std::nullopt;
        case G_IO_ERROR_CONNECTION_REFUSED: return NetworkFailure::refused;
        case G_IO_ERROR_TIMED_OUT: return NetworkFailure::timed_out;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE: return NetworkFailure::offline;
        default: return NetworkFailure::other;
        }
    }
    if (error->domain == WEBKIT_NETWORK_ERROR &&
        (error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED))
        return NetworkFailure::other;
    return std::nullopt;
}

struct Retrying {
    WebKitWebView* web_view = nullptr;
    UnreachableRetries retries{std::string(local_origin)};
    guint timer = 0;

    ~Retrying() { stop_timer(); }
    void stop_timer() noexcept {
        if (timer != 0)
            g_source_remove(timer);
        timer = 0;
    }
};

constexpr const char* retrying_key = "sorvel-unreachable";

// The web view's retries; null when it keeps no address as its own.
Retrying* retrying_of(WebKitWebView* web_view) noexcept {
    return static_cast<Retrying*>(g_object_get_data(G_OBJECT(web_view), retrying_key));
}

void retry_now(Retrying& state) noexcept {
    state.stop_timer();
    try {
        if (std::optional<std::string> script = state.retries.retry_script())
            webkit_web_view_evaluate_javascript(state.web_view, script->c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
    } catch (...) {
        // Out of memory for the script: the next network change tries again.
    }
}

gboolean on_retry_timer(gpointer data) noexcept {
    auto& state = *static_cast<Retrying*>(data);
    state.timer = 0;
    retry_now(state);
    return G_SOURCE_REMOVE;
}

void schedule_retry(Retrying& state) noexcept {
    state.stop_timer();
    state.timer = g_timeout_add(static_cast<guint>(state.retries.wait().count()) * 1000, &on_retry_timer, &state);
}

bool network_available() noexcept {
    return g_network_monitor_get_network_available(g_network_monitor_get_default());
}

// Shows our page for `target`, or, when it is already up for the same
// address, waits longer for the next retry.
void show_failure(Retrying& state, const MainFrameDocument& document, NetworkFailure failure,
                  const url::Url& target) noexcept {
    try {
        std::optional<std::string> page = state.retries.load_failed(failure, target);
        if (!page) {
            schedule_retry(state);
            return;
        }
        state.stop_timer();
        // Over a packaged page of the local origin (the connecting page,
        // whose forward failed) our page takes its history entry, as the
        // forward would have: going back never lands on it again.
        if (is_packaged_page(state.web_view, document.committed_address())) {
            webkit_web_view_evaluate_javascript(state.web_view, replacing_location_script(*page).c_str(), -1, nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
            return;
        }
        webkit_web_view_load_uri(state.web_view, page->c_str());
    } catch (...) {
        // Out of memory: the window keeps whatever it shows.
    }
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer web_view) noexcept {
    Retrying* state = retrying_of(WEBKIT_WEB_VIEW(web_view));
    if (state != nullptr && available && state->retries.network_changed())
        retry_now(*state);
}

}   // namespace

gboolean unreachable_pages_take_failure(WebKitWebView* web_view, const MainFrameDocument& document,
                                        const char* failing_uri, const GError* error) noexcept {
    Retrying* state = retrying_of(web_view);
    if (state == nullptr)
        return FALSE;
    std::optional<NetworkFailure> failure = network_failure(error, network_available());
    if (!failure)
        return FALSE;
    std::optional<url::Url> target = document.kept(failing_uri ? failing_uri : "");
    if (!target)
        return FALSE;
    show_failure(*state, document, *failure, *target);
    return TRUE;
}

gboolean unreachable_pages_take_tls_failure(WebKitWebView* web_view, const MainFrameDocument& document,
                                            const char* failing_uri) noexcept {
    Retrying* state = retrying_of(web_view);
    if (state == nullptr)
        return FALSE;
    std::optional<url::Url> target = document.kept(failing_uri ? failing_uri : "");
    if (!target)
        return FALSE;
    show_failure(*state, document, NetworkFailure::tls, *target);
    return TRUE;
}

void unreachable_pages_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept {
    Retrying* state = retrying_of(web_view);
    if (state == nullptr)
        return;
    if (step == LoadStep::committed) {
        try {
            state->retries.committed(document.committed_address());
        } catch (...) {
            // Out of memory: the retries go on as before.
        }
        if (!state->retries.page_shown())
            state->stop_timer();
    } else if (step == LoadStep::finished && state->retries.page_shown() && state->timer == 0 &&
               is_unreachable_page(local_origin, document.committed_address())) {
        // The page is up: its first retry waits from now.
        schedule_retry(*state);
    }
}

bool retry_if_unreachable(WebKitWebView* web_view) noexcept {
    Retrying* state = retrying_of(web_view);
    if (state == nullptr || !state->retries.page_shown())
        return false;
    retry_now(*state);
    return true;
}

void attach_unreachable_pages(const WindowParts& parts) {
    const MainFrameDocument* document = main_frame_document(parts.web_view);
    if (document == nullptr || !document->keeps())
        return;
    g_object_set_data_full(G_OBJECT(parts.web_view), retrying_key, new Retrying{.web_view = parts.web_view},
                           [](gpointer data) { delete static_cast<Retrying*>(data); });
    // Disconnected by GLib when the web view goes.
    g_signal_connect_object(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed),
                            parts.web_view, G_CONNECT_DEFAULT);
}

}   // namespace shell::gtk
