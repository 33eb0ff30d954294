// The navigation check on a WebKitGTK web view.
//
// WebKitGTK asks its navigation-policy question for child frames too and does
// not say which frame a navigation targets, so a check there would hand every
// embedded video or form of another host to the browser. The main frame's own
// loads are told apart by the engine in three places, and the check runs at
// each of them, for the main frame only:
//   - the response policy of the main frame's main resource (the usual road);
//   - the main frame's redirect notice, so a redirect to an outside host stops
//     at the hop that leaves;
//   - the main frame's load failure, so an outside site that cannot be reached
//     still goes to the browser instead of an error page.
// Requests for a new window never open one: they become navigations of this
// web view and are checked before they are sent.

#include "attachments.hpp"
#include "glib_ptr.hpp"

#include <memory>
#include <string>

namespace shell::gtk {
namespace {

struct NavigationState {
    NavigationCheck check;
    // Set once the current main-frame load has been refused: the engine may
    // still report that load's response or failure, which must neither hand
    // the address out a second time nor show anything. Cleared when the next
    // main-frame load starts. Only the main thread touches it.
    bool current_load_refused = false;
};

// Each connection holds its own share of the state, so no notice can outlive
// it however the web view tears its handlers down.
template <auto handler>
void connect_with_state(WebKitWebView* web_view, const char* signal, const std::shared_ptr<NavigationState>& state) {
    g_signal_connect_data(
        web_view, signal, G_CALLBACK(handler), new std::shared_ptr<NavigationState>(state),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<NavigationState>*>(data); },
        G_CONNECT_DEFAULT);
}

NavigationState& state_of(gpointer data) noexcept {
    return **static_cast<std::shared_ptr<NavigationState>*>(data);
}

// Addresses the engine reports are its own serializations; one that our
// parser refuses is not let through, and nothing is handed out for it.
bool check_allows(NavigationState& state, const char* address) noexcept {
    if (address == nullptr)
        return false;
    try {
        std::optional<url::Url> target = url::parse(address);
        return target && state.check(*target);
    } catch (...) {
        return false;
    }
}

gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) noexcept {
    NavigationState& state = state_of(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        // A middle click, "open in new window", a pop-up the page script did
        // not catch: the address takes the road of a same-window navigation.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* address = webkit_uri_request_get_uri(request);
        webkit_policy_decision_ignore(decision);
        if (address != nullptr && *address != '\0' && check_allows(state, address))
            webkit_web_view_load_request(web_view, request);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
            return FALSE;
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
        if (!state.current_load_refused && check_allows(state, webkit_uri_request_get_uri(request)))
            return FALSE;   // the engine's own handling: show it, or download it
        state.current_load_refused = true;
        // Cancelled before the document replaces the page: the window keeps
        // its page and its history as they were.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    default: return FALSE;
    }
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) noexcept {
    NavigationState& state = state_of(data);
    if (event == WEBKIT_LOAD_STARTED)
        state.current_load_refused = false;
    if (event != WEBKIT_LOAD_REDIRECTED || state.current_load_refused)
        return;
    if (!check_allows(state, webkit_web_view_get_uri(web_view))) {
        state.current_load_refused = true;
        webkit_web_view_stop_loading(web_view);
    }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) noexcept {
    NavigationState& state = state_of(data);
    // TRUE keeps the engine's error page away: the address went to the browser.
    if (state.current_load_refused)
        return TRUE;
    // Cancellations show nothing and need no check.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    if (check_allows(state, failing_uri))
        return FALSE;
    state.current_load_refused = true;
    return TRUE;
}

}   // namespace

void attach_navigation_check(WebKitWebView* web_view, NavigationCheck check) {
    if (!check)
        return;
    auto state = std::make_shared<NavigationState>(NavigationState{std::move(check)});
    connect_with_state<&on_decide_policy>(web_view, "decide-policy", state);
    connect_with_state<&on_load_changed>(web_view, "load-changed", state);
    connect_with_state<&on_load_failed>(web_view, "load-failed", state);
}

}   // namespace shell::gtk
