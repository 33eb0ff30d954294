// Downloads of one web view, announced on the shared web context and
// filtered to this view. Every decision is the download session's
// (common/download_session.hpp) and the source rules' (common/download_rules.hpp);
// this file only turns WebKitGTK's download signals into their calls, and
// their answers into the engine's calls.
//
// Map of the signals:
//   the context's download-started   a download of this view: refused now when
//                                    it is a drive-by download
//   decide-destination               the session's request: the staging file, or a cancel
//   failed                           an interruption, which WebKitGTK can never resume
//   finished                         a completion, with the lengths to judge the body by
//   the view's destroy               the session ends every download, silently
//   decide-policy, load-changed      (through the tracker, navigation.cpp) what the
//                                    navigations say about where a download comes from

#include "common/download_rules.hpp"
#include "common/download_session.hpp"
#include "glib_ptr.hpp"
#include "loop_timers.hpp"
#include "pdf_viewer_save.hpp"
#include "window_features.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace shell::gtk {
namespace {

constexpr const char* view_key = "sorvel-downloads";
constexpr const char* state_key = "sorvel-download-state";

// What one download carries, owned by the download.
struct DownloadState {
    DownloadId id = 0;   // the session's, while it steers the download
    // Refused, told of, or ended by the session: nothing more is told of
    // it, and any later question is answered with a cancel.
    bool over = false;
};

DownloadState* state_of(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), state_key));
}

const char* request_address(WebKitURIRequest* request) noexcept {
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    return address ? address : "";
}

const char* download_address(WebKitDownload* download) noexcept {
    return request_address(webkit_download_get_request(download));
}

// The folder the engine itself would use.
std::filesystem::path engine_download_folder() {
    return xdg_downloads_folder().value_or(g_get_home_dir());
}

// The page of the view, for the handler's toasts; nothing once it is gone.
class ViewPage final : public Webview {
  public:
    explicit ViewPage(WebKitWebView* web_view) noexcept : web_view_(web_view) {}
    void gone() noexcept { web_view_ = nullptr; }

    Status evaluate_script(std::string_view script) override {
        if (web_view_ == nullptr)
            return Error{"the web view that started the download is gone"};
        webkit_web_view_evaluate_javascript(web_view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return {};
    }

  private:
    WebKitWebView* web_view_;
};

// What one web view keeps for its downloads, and the engine's side of the
// session's questions.
class ViewDownloads final : public DownloadEngine {
  public:
    ViewDownloads(WebKitWebView* web_view, DownloadNoticeHandler handler, AllowedHosts allowed_hosts)
        : page_(web_view), sources(std::move(allowed_hosts)),
          session(DownloadSession::Parts{std::move(handler), page_, *this, timers_,
                                         program_download_leftovers<LoopTimers>(), engine_download_folder()}) {}

    void page_gone() noexcept { page_.gone(); }

    // WebKitGTK cannot resume a download: an interrupted one has ended.
    bool resume(DownloadId) noexcept override { return false; }
    bool is_interrupted(DownloadId) noexcept override { return false; }
    void stop(DownloadId id) noexcept override {
        if (WebKitDownload* download = find(id))
            webkit_download_cancel(download);
    }
    void forget(DownloadId id) noexcept override {
        if (WebKitDownload* download = find(id)) {
            DownloadState* state = state_of(download);
            state->id = 0;
            state->over = true;   // its failed and finished signals may still come
        }
    }

  private:
    ViewPage page_;
    LoopTimers timers_;

  public:
    DownloadSources sources;
    // The downloads that have not finished, each held until it finishes or the view goes.
    std::vector<GObjectPtr<WebKitDownload>> live;
    DownloadSession session;   // last: it ends its downloads through the members above

  private:
    WebKitDownload* find(DownloadId id) const noexcept {
        for (const GObjectPtr<WebKitDownload>& download : live)
            if (const DownloadState* state = state_of(download.get()); state && state->id == id)
                return download.get();
        return nullptr;
    }
};

ViewDownloads* downloads_of(WebKitWebView* web_view) noexcept {
    return web_view ? static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(web_view), view_key)) : nullptr;
}

ViewDownloads* view_of(WebKitDownload* download) noexcept {
    return downloads_of(webkit_download_get_web_view(download));
}

void forget_live_download(WebKitDownload* download) {
    ViewDownloads* view = view_of(download);
    if (view == nullptr)
        return;
    auto& live = view->live;
    auto held = std::find_if(live.begin(), live.end(), [download](const auto& d) { return d.get() == download; });
    if (held != live.end()) {
        GObjectPtr<WebKitDownload> last_reference = std::move(*held);
        live.erase(held);
    }
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested_filename, gpointer) noexcept {
    DownloadState* state = state_of(download);
    if (state == nullptr)
        return FALSE;
    ViewDownloads* view = view_of(download);
    DownloadAnswer answer = DownloadRefused{};
    if (view != nullptr && !state->over && state->id == 0) {
        try {
            answer = view->session.request(download_address(download),
                                           suggested_download_name(download, suggested_filename));
        } catch (...) {
            // Out of memory for the name: as a refusal, since the download
            // must not go on under the engine's own rules.
        }
    }
    const auto* steering = std::get_if<DownloadSteering>(&answer);
    if (steering == nullptr) {
        state->over = true;
        webkit_download_cancel(download);
        return TRUE;
    }
    state->id = steering->id;
    GCharPtr staging_uri(g_filename_to_uri(steering->staging_file.c_str(), nullptr, nullptr));
    if (!staging_uri) {
        view->session.could_not_steer(state->id);   // its stop cancels it
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, staging_uri.get());
    return TRUE;
}

// A download that ends before the engine asked where to write it (its
// request failed) is a failure all the same, told once.
void end_before_request(WebKitDownload* download, DownloadState& state, ViewDownloads& view) noexcept {
    if (std::exchange(state.over, true))
        return;
    view.session.ended_before_request(download_address(download));
}

void on_failed(WebKitDownload* download, GError*, gpointer) noexcept {
    DownloadState* state = state_of(download);
    ViewDownloads* view = view_of(download);
    if (state == nullptr || view == nullptr)
        return;
    if (state->id == 0)
        end_before_request(download, *state, *view);
    else
        view->session.interrupted(state->id,
                                  DownloadInterruption{.cause = InterruptCause::lasting, .can_resume = false});
}

void on_finished(WebKitDownload* download, gpointer) noexcept {
    DownloadState* state = state_of(download);
    ViewDownloads* view = view_of(download);
    if (state != nullptr && state->id == 0 && view != nullptr) {
        end_before_request(download, *state, *view);
    } else if (state != nullptr && view != nullptr) {
        WebKitURIResponse* response = webkit_download_get_response(download);
        if (response == nullptr) {
            // No response, no body to speak of.
            view->session.interrupted(state->id, DownloadInterruption{});
        } else {
            SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
            const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
            const DownloadCompletion completion{
                .lengths = DownloadCompletion::Lengths{
                    .announced = webkit_uri_response_get_content_length(response),
                    .received = webkit_download_get_received_data_length(download),
                    .content_encoding = encoding ? std::optional<std::string_view>(encoding) : std::nullopt}};
            view->session.completed(state->id, completion);
        }
    }
    forget_live_download(download);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
    auto* web_view = static_cast<WebKitWebView*>(data);
    if (webkit_download_get_web_view(download) != web_view)
        return;   // another view's download; its own attachment sees it
    ViewDownloads* view = downloads_of(web_view);
    if (view == nullptr)
        return;
    DownloadState* state = nullptr;
    try {
        view->live.reserve(view->live.size() + 1);
        state = new DownloadState{};
    } catch (...) {
        return;   // out of memory: the engine handles the download on its own
    }
    g_object_set_data_full(G_OBJECT(download), state_key, state,
                           [](gpointer owned) { delete static_cast<DownloadState*>(owned); });
    view->live.emplace_back(GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download))));
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);

    // Refused before the engine asks where to write, so nothing is written.
    const MainFrameDocument* document = main_frame_document(web_view);
    if (view->sources.is_drive_by_download(download_address(download),
                                           document ? document->committed_address() : std::string_view())) {
        end_before_request(download, *state, *view);
        webkit_download_cancel(download);
    }
}

// The view goes with its window, and with the last window the program ends
// before the engine's notices of these downloads' ends could come. The
// session ends each now, its files removed, and silently, since the page
// that would show its toast is gone; those it never steered are cancelled.
void on_web_view_destroyed(WebKitWebView* web_view, gpointer) noexcept {
    ViewDownloads* view = downloads_of(web_view);
    if (view == nullptr)
        return;
    view->page_gone();
    std::vector<WebKitDownload*> unsteered;
    for (const GObjectPtr<WebKitDownload>& download : view->live)
        if (DownloadState* state = state_of(download.get()); state && state->id == 0 && !state->over) {
            state->over = true;
            unsteered.push_back(download.get());
        }
    view->session.end_all(false);
    auto ending = std::exchange(view->live, {});
    for (WebKitDownload* download : unsteered)
        webkit_download_cancel(download);
}

}   // namespace

std::optional<std::filesystem::path> xdg_downloads_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder == nullptr || !g_path_is_absolute(folder))
        return std::nullopt;
    return std::filesystem::path(folder);
}

void attach_download_handler(WebKitWebView* web_view, DownloadNoticeHandler handler, AllowedHosts allowed_hosts) {
    if (!handler)
        return;
    g_object_set_data_full(G_OBJECT(web_view), view_key,
                           new ViewDownloads(web_view, std::move(handler), std::move(allowed_hosts)),
                           [](gpointer owned) { delete static_cast<ViewDownloads*>(owned); });
    g_signal_connect(web_view, "destroy", G_CALLBACK(on_web_view_destroyed), nullptr);
    // The context is shared and outlives the view; connecting with the view
    // as the object ends the connection when the view goes.
    g_signal_connect_object(webkit_web_view_get_context(web_view), "download-started", G_CALLBACK(on_download_started),
                            web_view, G_CONNECT_DEFAULT);
}

void downloads_note_decision(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type) noexcept {
    ViewDownloads* view = downloads_of(web_view);
    if (view == nullptr)
        return;
    try {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (webkit_response_policy_decision_is_main_frame_main_resource(response))
                view->sources.note_main_frame_response(
                    request_address(webkit_response_policy_decision_get_request(response)));
            return;
        }
        // Every frame's navigations, redirects included, of this window and
        // of those it would open.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        view->sources.note_navigation(request_address(webkit_navigation_action_get_request(action)),
                                      webkit_navigation_action_is_user_gesture(action));
    } catch (...) {
        // Only memory can run out here; a navigation not remembered counts
        // as one without a click.
    }
}

void downloads_follow(WebKitWebView* web_view, const MainFrameDocument&, LoadStep step) noexcept {
    ViewDownloads* view = downloads_of(web_view);
    // A committed response was shown, not downloaded.
    if (view != nullptr && (step == LoadStep::started || step == LoadStep::committed))
        view->sources.forget_response();
}

}   // namespace shell::gtk
