// The navigation check on a WebKitGTK web view.
//
// Outside addresses must never be asked for by the window itself: a request
// can use up a one-time link, deliver a form's body or bring back a cookie.
// WebKitGTK asks its navigation-policy question for child frames too and does
// not say which frame a navigation targets, so the check cannot sit there.
// Instead the engine's content blocker holds rules for the main frame's
// documents only (main_frame_rules.hpp): every load of the window's document
// that is not of an allowed host, nor of the engine's own schemes, is
// stopped before its request is sent. The engine reports that as a load
// failure with the blocked address, and there the address takes its road
// (common/address_road.hpp), which this file only carries out:
//   - an outside web address goes to the default browser;
//   - a redirect is reported with the address it started from; its target
//     was seen just before, as a redirect in the navigation-policy question;
//   - mailto:, tel: and the like are offered to the desktop's application
//     for them, after a question (open_elsewhere.cpp);
//   - file: and data: are dropped.
// The rules are loaded from the cache once the window exists; on a very
// first start the cache gets the copy the build compiled first
// (packaged_rules.hpp), and they are compiled only when neither loads.
// The first address is loaded at once, so that the engine starts its page
// process without waiting for them, but no main-frame navigation goes on
// before they are in place: its navigation-policy question, which the engine
// asks before it sends the request, waits for them. So even the first
// address cannot leave.
//
// Behind the rules, the road is also asked at the main frame's response and
// redirect, where the engine tells the main frame apart: if the rules could
// not be compiled, outside addresses are still handed out, though only once
// their request is out. Requests for a new window never open one: they
// become navigations of this web view and are checked before they are sent.
//
// Map: the web view's load signals are wired at the end of this file, where
// each becomes a step of the shared tracker (common/main_frame_document.hpp),
// told to every feature in one fixed order, as the Windows backend's
// navigation.cpp does with the engine's events; the check itself answers as
// navigation_decide, navigation_follow and navigation_take_failure. The rules
// are prepared from attach_navigation_check, and the navigations that waited
// for them go on from install_rules.

#include "glib_ptr.hpp"
#include "main_frame_rules.hpp"
#include "packaged_rules.hpp"
#include "web_context.hpp"
#include "window_features.hpp"

#include "common/address_road.hpp"

#include <shell/platform.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell::gtk {
namespace {

// WebKitGTK's code for a load stopped by a content blocker; its header names
// no constant for it.
constexpr int blocked_by_content_blocker = 104;

struct NavigationState {
    AllowedHosts allowed;
    // Set once the current main-frame load has been refused: the engine may
    // still report that load's response or failure, which must neither hand
    // the address out a second time nor show anything. Cleared when the next
    // main-frame load starts. Only the main thread touches it.
    bool current_load_refused = false;
    // The target of the latest redirect the engine asked about since the
    // main-frame load started. A frame's redirect may be among them; only a
    // main-frame load blocked by the rules ever reads it.
    std::optional<std::string> redirect_target;
    // Navigations wait here, undecided, until the rules are in place.
    bool rules_ready = false;
    std::vector<GObjectPtr<WebKitPolicyDecision>> waiting_for_rules;
};

constexpr char state_key[] = "sorvel-navigation-state";

// The web view's navigation state; null when it has no check.
NavigationState* state_of(WebKitWebView* web_view) noexcept {
    auto* state = static_cast<std::shared_ptr<NavigationState>*>(g_object_get_data(G_OBJECT(web_view), state_key));
    return state ? state->get() : nullptr;
}

Road road_of(const NavigationState& state, const char* address) noexcept {
    return address == nullptr ? Road::dropped : shell::road_of(state.allowed, std::string_view(address));
}

// Carries out a road that leads out of the window.
void go_elsewhere(WebKitWebView* web_view, Road road, const char* address) noexcept {
    try {
        switch (road) {
        case Road::browser:
            // Dropped on purpose: past the hand-off limit, or when no browser
            // starts, the student sees nothing happen, and the window stays
            // on its page either way.
            (void)open_in_default_handler(address);
            return;
        case Road::application: offer_to_open_elsewhere(GTK_WIDGET(web_view), address); return;
        case Road::window:
        case Road::dropped: return;   // never the window's document, and nothing to say
        }
    } catch (...) {
        // Out of memory for the address or the question: the page stays.
    }
}

// A main-frame load that will not take place, for `address`: true when it
// went its road here (handed out, offered or dropped), false when it is the
// engine's to report: an address the window shows failed for a reason of its
// own, or one without a scheme.
bool take_road(WebKitWebView* web_view, NavigationState& state, const char* address) noexcept {
    GCharPtr scheme(address ? g_uri_parse_scheme(address) : nullptr);
    if (!scheme)
        return false;
    const Road road = road_of(state, address);
    if (road == Road::window)
        return false;
    go_elsewhere(web_view, road, address);
    return true;
}

// Keeps the target of a redirect, for a blocked one to take its road.
void note_redirect(NavigationState& state, WebKitPolicyDecision* decision) noexcept {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (!webkit_navigation_action_is_redirect(action))
        return;
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    try {
        state.redirect_target = target ? std::optional<std::string>(target) : std::nullopt;
    } catch (...) {
        state.redirect_target.reset();   // out of memory: a blocked redirect then shows nothing
    }
}

}   // namespace

gboolean navigation_decide(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                           WebKitPolicyDecisionType type) noexcept {
    NavigationState* checked = state_of(web_view);
    if (checked == nullptr)
        return FALSE;
    NavigationState& state = *checked;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        // A middle click, a named target, a pop-up the page script did not
        // catch: the address takes the road of a same-window navigation,
        // decided here before anything is sent.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* address = webkit_uri_request_get_uri(request);
        webkit_policy_decision_ignore(decision);
        if (address == nullptr || *address == '\0')
            return TRUE;
        const Road road = road_of(state, address);
        if (road == Road::window)
            webkit_web_view_load_request(web_view, request);
        else
            go_elsewhere(web_view, road, address);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        if (!state.rules_ready) {
            try {
                state.waiting_for_rules.push_back(
                    GObjectPtr<WebKitPolicyDecision>(static_cast<WebKitPolicyDecision*>(g_object_ref(decision))));
                return TRUE;
            } catch (...) {
                // Out of memory: refused rather than let go unguarded.
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        note_redirect(state, decision);
        return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
            return FALSE;
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
        if (!state.current_load_refused) {
            const char* address = webkit_uri_request_get_uri(request);
            const Road road = road_of(state, address);
            if (road == Road::window)
                return FALSE;   // the engine's own handling: show it, or download it
            go_elsewhere(web_view, road, address);
        }
        state.current_load_refused = true;
        // Cancelled before the document replaces the page: the window keeps
        // its page and its history as they were.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    default: return FALSE;
    }
}

void navigation_follow(WebKitWebView* web_view, const MainFrameDocument& document, LoadStep step) noexcept {
    NavigationState* state = state_of(web_view);
    if (state == nullptr)
        return;
    if (step == LoadStep::started) {
        state->current_load_refused = false;
        state->redirect_target.reset();
    }
    if (step != LoadStep::redirected || state->current_load_refused)
        return;
    const char* address = document.loading_address().c_str();
    if (const Road road = road_of(*state, address); road != Road::window) {
        state->current_load_refused = true;
        // Before the stop, whose failure the tracker follows at once.
        go_elsewhere(web_view, road, address);
        webkit_web_view_stop_loading(web_view);
    }
}

gboolean navigation_take_failure(WebKitWebView* web_view, const char* failing_uri, const GError* error) noexcept {
    NavigationState* checked = state_of(web_view);
    if (checked == nullptr)
        return FALSE;
    NavigationState& state = *checked;
    // TRUE keeps the engine's error page away: the address went its road.
    if (state.current_load_refused)
        return TRUE;
    // Cancellations show nothing and need no check.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    const bool blocked = g_error_matches(error, WEBKIT_POLICY_ERROR, blocked_by_content_blocker);
    // An outside site that cannot be reached still goes to the browser;
    // an address of the portal is let through here and reported as the
    // engine does.
    if (take_road(web_view, state, failing_uri)) {
        state.current_load_refused = true;
        return TRUE;
    }
    // Blocked although the address it started from is let in: a redirect
    // left for where the rules do not let it go.
    if (blocked && state.redirect_target) {
        std::string target = *std::exchange(state.redirect_target, std::nullopt);
        if (take_road(web_view, state, target.c_str())) {
            state.current_load_refused = true;
            return TRUE;
        }
    }
    return FALSE;
}

namespace {

struct RulesCompilation {
    GObjectPtr<WebKitUserContentFilterStore> store;
    GWeakRef web_view;
    std::shared_ptr<NavigationState> state;
    std::string identifier;
    GBytesPtr source;
    std::string folder;
    std::optional<PackagedRules> packaged;   // until written into the folder
    ~RulesCompilation() { g_weak_ref_clear(&web_view); }
};

void install_rules(std::unique_ptr<RulesCompilation> compilation, WebKitUserContentFilter* filter) noexcept {
    GObjectPtr<WebKitWebView> web_view(static_cast<WebKitWebView*>(g_weak_ref_get(&compilation->web_view)));
    if (filter != nullptr) {
        if (web_view)
            webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(web_view.get()), filter);
        webkit_user_content_filter_unref(filter);
    }
    // Rules that cannot be compiled (no room in the cache folder, an engine
    // that refuses them) leave the window with the checks on the response
    // and the redirect: the portal still opens, and outside addresses still
    // go to the browser, though only once their request is out.
    NavigationState& state = *compilation->state;
    state.rules_ready = true;
    // The waiting navigations go on as any other would, now under the rules.
    for (GObjectPtr<WebKitPolicyDecision>& decision : std::exchange(state.waiting_for_rules, {})) {
        note_redirect(state, decision.get());
        webkit_policy_decision_use(decision.get());
    }
}

void on_rules_compiled(GObject*, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<RulesCompilation> compilation(static_cast<RulesCompilation*>(data));
    GErrorOwner error;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(compilation->store.get(), result, error.out());
    install_rules(std::move(compilation), filter);
}

void on_rules_loaded(GObject*, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<RulesCompilation> compilation(static_cast<RulesCompilation*>(data));
    GErrorOwner error;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_load_finish(compilation->store.get(), result, error.out());
    if (filter != nullptr) {
        install_rules(std::move(compilation), filter);
        return;
    }
    // Not in the cache yet (a first start, a new build, an emptied cache):
    // the rules the build compiled, if this engine reads them, and else
    // compiled here.
    RulesCompilation* owner = compilation.release();
    if (std::optional<PackagedRules> packaged = std::exchange(owner->packaged, std::nullopt);
        packaged && seed_rules_folder(owner->folder, owner->identifier, *packaged)) {
        webkit_user_content_filter_store_load(owner->store.get(), owner->identifier.c_str(), nullptr, &on_rules_loaded,
                                              owner);
        return;
    }
    webkit_user_content_filter_store_save(owner->store.get(), owner->identifier.c_str(), owner->source.get(), nullptr,
                                          &on_rules_compiled, owner);
}

// Compiled rules live in the program's cache folder. Loading them takes a
// few milliseconds where compiling takes tens (and leaves memory behind),
// and the first navigation waits for them.
void prepare_rules(WebKitWebView* web_view, const std::shared_ptr<NavigationState>& state,
                   const AllowedHosts& allowed) {
    GCharPtr folder(g_build_filename(g_get_user_cache_dir(), g_get_prgname(), "content-rules", nullptr));
    const std::string rules = main_frame_rules(allowed);
    std::optional<PackagedRules> packaged;
    if (const PackagedRules* carried = packaged_rules(webkit_web_view_get_context(web_view)))
        packaged = PackagedRules{carried->file_name, GBytesPtr(g_bytes_ref(carried->compiled.get()))};
    auto* compilation = new RulesCompilation{adopt(webkit_user_content_filter_store_new(folder.get())),
                                             {},
                                             state,
                                             main_frame_rules_identifier(rules),
                                             GBytesPtr(g_bytes_new(rules.data(), rules.size())),
                                             folder.get(),
                                             std::move(packaged)};
    g_weak_ref_init(&compilation->web_view, web_view);
    webkit_user_content_filter_store_load(compilation->store.get(), compilation->identifier.c_str(), nullptr,
                                          &on_rules_loaded, compilation);
}

}   // namespace

void attach_navigation_check(WebKitWebView* web_view, const std::optional<AllowedHosts>& allowed_hosts) {
    if (!allowed_hosts)
        return;
    // Shared with the rules' compilation, which may end after the web view.
    auto state = std::make_shared<NavigationState>(NavigationState{*allowed_hosts});
    g_object_set_data_full(G_OBJECT(web_view), state_key, new std::shared_ptr<NavigationState>(state),
                           [](gpointer data) { delete static_cast<std::shared_ptr<NavigationState>*>(data); });
    prepare_rules(web_view, state, *allowed_hosts);
}

// --- The web view's one tracker of its main frame's loads ----------------
//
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
