// The web view's one tracker of its main frame's loads.
//
// Several features act on the same steps of a load: where a download came
// from, what the navigation check refused, whether the page for an
// unreachable address is up, the crash bar, the permission questions, the
// sign-in dialog. Each step is followed once here, in MainFrameDocument, and
// then told to the features in one fixed order, so none keeps an idea of the
// current document of its own and none depends on when it was attached.
//
// Map of the web view's signals wired here, and whom each reaches, in order:
//   decide-policy                 downloads (note it, never decide), navigation (decides)
//   load-changed                  the tracker, then downloads, navigation, unreachable
//                                 pages, crash recovery, permission prompts, the
//                                 stand-in, the start-up heap
//   load-failed                   the tracker, then navigation (an address that went its
//                                 road), then unreachable pages (a kept address that
//                                 failed on the network); the first to take it ends it
//   load-failed-with-tls-errors   the tracker, then unreachable pages
//   web-process-terminated        the tracker, then the same order as load-changed
// The sign-in prompts read the tracker when a request comes and need no step.
// The tracker itself, common to both backends, is common/main_frame_document.hpp.

#include "window_features.hpp"

namespace shell::gtk {
namespace {

constexpr const char* tracker_key = "sorvel-current-document";

MainFrameDocument& tracker_of(gpointer data) noexcept {
    return *static_cast<MainFrameDocument*>(data);
}

const char* address_of(WebKitWebView* web_view) noexcept {
    const char* address = webkit_web_view_get_uri(web_view);
    return address ? address : "";
}

// The downloads come first: they only note what happened. The navigation
// check comes before the unreachable page, whose retries only concern loads
// the check let through.
void tell_features(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept {
    downloads_follow(web_view, document, step);
    navigation_follow(web_view, document, step);
    unreachable_pages_follow(web_view, document, step);
    crash_recovery_follow(web_view, document, step);
    permission_prompts_follow(web_view, document, step);
    stand_in_follow(web_view, document, step);
    start_up_heap_follow(web_view, document, step);
}

LoadStep step_of(WebKitLoadEvent event) noexcept {
    switch (event) {
    case WEBKIT_LOAD_STARTED: return LoadStep::started;
    case WEBKIT_LOAD_REDIRECTED: return LoadStep::redirected;
    case WEBKIT_LOAD_COMMITTED: return LoadStep::committed;
    case WEBKIT_LOAD_FINISHED: break;
    }
    return LoadStep::finished;
}

gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) noexcept {
    downloads_note_decision(web_view, decision, type);
    return navigation_decide(web_view, decision, type);
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer tracker) noexcept {
    const LoadStep step = step_of(event);
    MainFrameDocument& document = tracker_of(tracker);
    document.follow(step, address_of(web_view));
    tell_features(web_view, document, step);
}

gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer tracker) noexcept {
    MainFrameDocument& document = tracker_of(tracker);
    document.follow(LoadStep::failed, {});
    return navigation_take_failure(web_view, failing_uri, error) ||
           unreachable_pages_take_failure(web_view, document, failing_uri, error);
}

gboolean on_load_failed_with_tls_errors(WebKitWebView* web_view, gchar* failing_uri, GTlsCertificate*,
                                        GTlsCertificateFlags, gpointer tracker) noexcept {
    MainFrameDocument& document = tracker_of(tracker);
    document.follow(LoadStep::failed, {});
    // Not taken: the engine reports the load as failed too.
    return unreachable_pages_take_tls_failure(web_view, document, failing_uri);
}

void on_web_process_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason, gpointer tracker) noexcept {
    MainFrameDocument& document = tracker_of(tracker);
    document.follow(LoadStep::page_process_ended, {});
    tell_features(web_view, document, LoadStep::page_process_ended);
}

}   // namespace

void follow_main_frame_document(WebKitWebView* web_view, KeepsAddress keeps) {
    auto* tracker = new MainFrameDocument(std::move(keeps));
    g_object_set_data_full(G_OBJECT(web_view), tracker_key, tracker,
                           [](gpointer data) { delete static_cast<MainFrameDocument*>(data); });
    g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), tracker);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), tracker);
    g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), tracker);
    g_signal_connect(web_view, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_with_tls_errors), tracker);
    g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), tracker);
}

const MainFrameDocument* main_frame_document(WebKitWebView* web_view) noexcept {
    return static_cast<const MainFrameDocument*>(g_object_get_data(G_OBJECT(web_view), tracker_key));
}

}   // namespace shell::gtk
