// An allowed page that fails on the network is replaced by an Arabic page of
// the local origin saying what went wrong, with a retry button. The window
// retries by itself when the desktop reports that the network changed, and
// otherwise after 2 s, 4 s, 8 s … up to a minute. Retries replace the page's
// history entry, so the first one that succeeds leaves no trace of it.
//
// Only network failures of main-frame loads of addresses the window keeps
// are handled here; policy errors, cancellations and outside addresses are
// left to whoever connected before. A TLS failure gets its own wording and
// never a way past the certificate: the engine's policy stays "fail", and
// no exception is ever made for a certificate.

#include "unreachable_page.hpp"

#include "arabic_texts.hpp"
#include "glib_ptr.hpp"
#include "local_origin.hpp"
#include "window_features.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace shell::gtk {
namespace {

enum class Failure { offline, dns, refused, timed_out, other, tls };

struct FailureName {
    Failure failure;
    std::string_view name;
    const texts::UnreachableWording& wording;
};
constexpr std::array failure_names{
    FailureName{Failure::offline, "offline", texts::unreachable_offline},
    FailureName{Failure::dns, "dns", texts::unreachable_dns},
    FailureName{Failure::refused, "refused", texts::unreachable_refused},
    FailureName{Failure::timed_out, "timed-out", texts::unreachable_timed_out},
    FailureName{Failure::other, "other", texts::unreachable_other},
    FailureName{Failure::tls, "tls", texts::unreachable_tls},
};

const FailureName& name_of(Failure failure) noexcept {
    return *std::find_if(failure_names.begin(), failure_names.end(),
                         [failure](const FailureName& entry) { return entry.failure == failure; });
}

// Which failures are the network's. Everything else (the engine's policy
// errors, cancellations, a scheme it cannot load) is not ours to show.
std::optional<Failure> network_failure(const GError* error, bool network_available) noexcept {
    if (error == nullptr)
        return std::nullopt;
    if (error->domain == G_RESOLVER_ERROR)
        return network_available ? Failure::dns : Failure::offline;
    if (error->domain == G_TLS_ERROR)
        return Failure::tls;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED: return std::nullopt;
        case G_IO_ERROR_CONNECTION_REFUSED: return Failure::refused;
        case G_IO_ERROR_TIMED_OUT: return Failure::timed_out;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE: return Failure::offline;
        default: return Failure::other;
        }
    }
    if (error->domain == WEBKIT_NETWORK_ERROR &&
        (error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED))
        return Failure::other;
    return std::nullopt;
}

std::string html_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A JavaScript string literal that is also safe inside an HTML script
// element: everything but letters, digits and a few URL characters escaped.
std::string script_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (g_ascii_isalnum(c) ||
            std::string_view(":/.?=&%-_~+,;@!$*()[]#").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string page_address(Failure failure, const url::Url& target) {
    GCharPtr escaped(g_uri_escape_string(target.href().c_str(), nullptr, FALSE));
    return std::string(local_origin) + std::string(unreachable_page_path) +
           "?kind=" + std::string(name_of(failure).name) + "&to=" + escaped.get();
}

// --- the window's side: showing the page and retrying -------------------------

constexpr unsigned first_retry_s = 2;
constexpr unsigned last_retry_s = 60;

struct Retrying {
    WebKitWebView* web_view = nullptr;
    KeepsAddress keeps;
    std::string target;        // the address being retried; empty when no page of ours is up
    bool page_shown = false;   // our page is the window's current document
    unsigned interval_s = first_retry_s;
    guint timer = 0;

    ~Retrying() { stop_timer(); }
    void stop_timer() noexcept {
        if (timer != 0)
            g_source_remove(timer);
        timer = 0;
    }
};

Retrying& retrying_of(WebKitWebView* web_view) noexcept {
    return *static_cast<Retrying*>(g_object_get_data(G_OBJECT(web_view), "sorvel-unreachable"));
}

void retry_now(Retrying& state) noexcept {
    state.stop_timer();
    if (!state.page_shown || state.target.empty())
        return;
    try {
        // A replace, so that success leaves no history entry for our page.
        const std::string script = "location.replace(" + script_string(state.target) + ")";
        webkit_web_view_evaluate_javascript(state.web_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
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
    state.timer = g_timeout_add(state.interval_s * 1000, &on_retry_timer, &state);
}

bool network_available() noexcept {
    return g_network_monitor_get_network_available(g_network_monitor_get_default());
}

// Shows our page for `target`, or, when it is already up for the same
// address, counts one more failed retry.
void show_failure(Retrying& state, Failure failure, const url::Url& target) noexcept {
    try {
        std::string href = target.href();
        if (state.page_shown && state.target == href) {
            state.interval_s = std::min(state.interval_s * 2, last_retry_s);
            schedule_retry(state);
            return;
        }
        state.stop_timer();
        state.target = std::move(href);
        state.interval_s = first_retry_s;
        webkit_web_view_load_uri(state.web_view, page_address(failure, target).c_str());
    } catch (...) {
        // Out of memory: the window keeps whatever it shows.
    }
}

bool is_our_page(const char* address) noexcept {
    if (address == nullptr)
        return false;
    const std::string_view text(address);
    return text.starts_with(local_origin) && text.substr(local_origin.size()).starts_with(unreachable_page_path);
}

gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer) noexcept {
    Retrying& state = retrying_of(web_view);
    std::optional<Failure> failure = network_failure(error, network_available());
    if (!failure)
        return FALSE;
    std::optional<url::Url> target = kept_web_address(state.keeps, failing_uri);
    if (!target)
        return FALSE;
    show_failure(state, *failure, *target);
    return TRUE;
}

gboolean on_load_failed_with_tls_errors(WebKitWebView* web_view, gchar* failing_uri, GTlsCertificate*,
                                        GTlsCertificateFlags, gpointer) noexcept {
    Retrying& state = retrying_of(web_view);
    std::optional<url::Url> target = kept_web_address(state.keeps, failing_uri);
    if (!target)
        return FALSE;
    show_failure(state, Failure::tls, *target);
    return TRUE;
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer) noexcept {
    Retrying& state = retrying_of(web_view);
    const char* address = webkit_web_view_get_uri(web_view);
    if (event == WEBKIT_LOAD_COMMITTED) {
        state.page_shown = is_our_page(address);
        if (!state.page_shown) {
            state.stop_timer();
            state.target.clear();
        }
    } else if (event == WEBKIT_LOAD_FINISHED && state.page_shown && state.timer == 0 && is_our_page(address)) {
        schedule_retry(state);
    }
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer web_view) noexcept {
    Retrying& state = retrying_of(WEBKIT_WEB_VIEW(web_view));
    if (!available || !state.page_shown)
        return;
    state.interval_s = first_retry_s;
    retry_now(state);
}

}   // namespace

bool retry_if_unreachable(WebKitWebView* web_view) noexcept {
    auto* state = static_cast<Retrying*>(g_object_get_data(G_OBJECT(web_view), "sorvel-unreachable"));
    if (state == nullptr || !state->page_shown)
        return false;
    retry_now(*state);
    return true;
}

std::optional<std::string> unreachable_page_html(std::string_view query) {
    const std::string query_text(query);
    GErrorPtr error;
    std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> params(
        g_uri_parse_params(query_text.c_str(), -1, "&", G_URI_PARAMS_NONE, out_error(error)), &g_hash_table_unref);
    if (!params)
        return std::nullopt;
    const auto* kind = static_cast<const char*>(g_hash_table_lookup(params.get(), "kind"));
    const auto* to = static_cast<const char*>(g_hash_table_lookup(params.get(), "to"));
    if (kind == nullptr || to == nullptr)
        return std::nullopt;
    auto found = std::find_if(failure_names.begin(), failure_names.end(),
                              [kind](const FailureName& entry) { return entry.name == kind; });
    std::optional<url::Url> target = url::parse(to);
    if (found == failure_names.end() || !target || (target->scheme() != "http" && target->scheme() != "https"))
        return std::nullopt;

    const std::string host = "<bdi dir=\"ltr\">" + html_escaped(target->host()) + "</bdi>";
    std::string html =
        "<!doctype html><html lang=\"ar\" dir=\"rtl\"><meta charset=\"utf-8\"><title>" +
        std::string(texts::unreachable_page_title) +
        "</title><body style=\"margin:0;height:100vh;display:grid;place-items:center;background:#14215C;"
        "color:#fff;font-family:Tahoma,sans-serif;text-align:center\"><div style=\"max-width:40em;padding:1em\">"
        "<h2>" +
        std::string(found->wording.heading) + "</h2><p>" + fill(found->wording.explanation, "{host}", host) +
        "</p><p><button id=\"__tvRetry\" style=\"font:inherit;padding:.5em 2em;border:0;border-radius:6px;"
        "background:#fff;color:#14215C;cursor:pointer\">" +
        std::string(texts::unreachable_retry) + "</button></p><p style=\"opacity:.75\">" +
        std::string(texts::unreachable_automatic_retry) +
        "</p></div><script>document.getElementById(\"__tvRetry\").onclick=function(){location.replace(" +
        script_string(target->href()) + ")}</script></body></html>\n";
    return html;
}

void attach_unreachable_pages(const WindowParts& parts, KeepsAddress keeps) {
    if (!keeps)
        return;
    auto* state = new Retrying{.web_view = parts.web_view, .keeps = std::move(keeps)};
    g_object_set_data_full(G_OBJECT(parts.web_view), "sorvel-unreachable", state,
                           [](gpointer data) { delete static_cast<Retrying*>(data); });
    g_signal_connect(parts.web_view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(parts.web_view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors),
                     nullptr);
    g_signal_connect(parts.web_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    // Disconnected by GLib when the web view goes.
    g_signal_connect_object(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed),
                            parts.web_view, G_CONNECT_DEFAULT);
}

}   // namespace shell::gtk
