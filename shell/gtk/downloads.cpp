// Downloads of one web view: announced on the shared web context, filtered
// to this view, and steered through the program's handler. The engine alone
// would fail on a name that exists (deleting the existing file) or that is
// too long for the folder, keep a body cut short as if complete, could report
// a failure twice (failed, then finished), let a frame of another host save
// files without a click, and leave its partial files behind when the program
// ends mid-download. This layer puts every download into a name of its own
// that fits, accepts only complete bodies, reports each end exactly once,
// refuses drive-by downloads before anything is written, and cleans up: at
// once when the window closes, and at the next start after a crash.
//
// Map of the signals:
//   the context's download-started   a download of this view: its state, its signals
//   decide-destination               the handler's answer, the reserved name, the staging file
//   failed, finished                 the end, reported once; the file moved or removed
//   the view's destroy               the view's running downloads cancelled and removed
//   decide-policy, load-changed      (through the tracker, main_frame_document.cpp) what the
//                                    navigations say about where a download comes from

#include "common/download_files.hpp"
#include "common/download_names.hpp"
#include "download_rules.hpp"
#include "glib_ptr.hpp"
#include "pdf_viewer_save.hpp"
#include "window_features.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell::gtk {
namespace {

constexpr const char* view_key = "sorvel-downloads";
constexpr const char* state_key = "sorvel-download-state";

using SharedHandler = std::shared_ptr<const DownloadNoticeHandler>;

// What the web view's navigation decisions say about the downloads that
// follow them: which address the main frame's own responses had, and which
// navigations came from a click. The engine tells neither to the download
// itself.
class DownloadSources {
  public:
    explicit DownloadSources(AllowedHosts allowed_hosts) : allowed_hosts_(std::move(allowed_hosts)) {}

    void note(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (webkit_response_policy_decision_is_main_frame_main_resource(response))
                main_frame_response_address_ = request_address(webkit_response_policy_decision_get_request(response));
            return;
        }
        // Every frame's navigations, redirects included, of this window and
        // of those it would open.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        remember(request_address(webkit_navigation_action_get_request(action)),
                 webkit_navigation_action_is_user_gesture(action));
    }

    // A new main-frame load, or a response shown rather than downloaded.
    void forget_response() noexcept { main_frame_response_address_.clear(); }

    // Whether `download`, just started while the window shows `page_address`,
    // is a drive-by download (download_rules.hpp).
    bool is_drive_by_download(WebKitDownload* download, std::string_view page_address) noexcept {
        std::string_view address = request_address(webkit_download_get_request(download));
        const bool main_frame_response = !address.empty() && address == main_frame_response_address_;
        if (main_frame_response)
            main_frame_response_address_.clear();   // one download per response
        return is_drive_by(DownloadSource{.address = address,
                                          .page_address = page_address,
                                          .allowed_hosts = &allowed_hosts_,
                                          .main_frame_response = main_frame_response,
                                          .user_gesture = clicked(address)});
    }

  private:
    // Enough for every navigation a page can start between a click and the
    // download it leads to; older ones no longer matter.
    static constexpr std::size_t remembered_navigations = 32;

    struct Navigation {
        std::string address;
        bool user_gesture = false;
    };

    static const char* request_address(WebKitURIRequest* request) noexcept {
        const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
        return address ? address : "";
    }

    void remember(const char* address, bool user_gesture) {
        navigations_[next_navigation_] = Navigation{address, user_gesture};
        next_navigation_ = (next_navigation_ + 1) % navigations_.size();
    }

    // The latest navigation to `address` came from a click.
    bool clicked(std::string_view address) const noexcept {
        for (std::size_t i = 0; i < navigations_.size(); ++i) {
            const Navigation& navigation =
                navigations_[(next_navigation_ + navigations_.size() - 1 - i) % navigations_.size()];
            if (navigation.address == address)
                return navigation.user_gesture;
        }
        return false;
    }

    AllowedHosts allowed_hosts_;   // the hosts the window may show: their frames download as the page's own
    std::string main_frame_response_address_;   // the main frame's latest response of its current load
    std::array<Navigation, remembered_navigations> navigations_;
    std::size_t next_navigation_ = 0;
};

// What one download carries from its start to its end, owned by the download.
struct DownloadState {
    // Shared with the web view, so the handler stays valid for as long as the
    // download object lives; it is never asked anything once the view is
    // gone (see on_web_view_destroyed).
    SharedHandler handler;
    std::optional<DownloadFiles> files;   // set once a name is reserved
    bool drive_by = false;                // refused at its start: its end is a failure
    bool refused = false;                 // the handler said no: it hears nothing more
    bool failed = false;                  // "failed" came; "finished" follows it
    bool reported = false;                // the end is dealt with; nothing more happens
};

// What one web view keeps for its downloads.
struct ViewDownloads {
    SharedHandler handler;
    DownloadSources sources;
    // The downloads that have not ended, each held until it ends or the view goes.
    std::vector<GObjectPtr<WebKitDownload>> live;
};

// The page of the view that started the download, for the handler's toasts.
class DownloadingWebview final : public Webview {
  public:
    explicit DownloadingWebview(WebKitDownload* download) : web_view_(webkit_download_get_web_view(download)) {}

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

DownloadState* state_of(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), state_key));
}

ViewDownloads* downloads_of(WebKitWebView* web_view) noexcept {
    return web_view ? static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(web_view), view_key)) : nullptr;
}

std::string request_url(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

bool ask(const DownloadState& state, WebKitDownload* download, const DownloadEvent& event) noexcept {
    DownloadingWebview webview(download);
    try {
        return (*state.handler)(webview, event);
    } catch (...) {
        // A handler that throws has made no decision; the download goes on
        // as if it had answered yes, since refusing would lose the file.
        return true;
    }
}

// The folder the engine itself would use, so a handler that keeps the
// proposal gets the engine's usual place.
std::filesystem::path engine_download_folder() {
    return xdg_downloads_folder().value_or(g_get_home_dir());
}

bool names_a_file(const std::filesystem::path& destination) {
    const std::filesystem::path name = destination.filename();
    return destination.is_absolute() && !name.empty() && name != "." && name != "..";
}

bool received_whole_body(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (response == nullptr)
        return false;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    return body_complete(webkit_uri_response_get_content_length(response),
                         webkit_download_get_received_data_length(download),
                         encoding ? std::optional<std::string_view>(encoding) : std::nullopt);
}

void forget_live_download(WebKitDownload* download) {
    ViewDownloads* view = downloads_of(webkit_download_get_web_view(download));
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
    if (state->drive_by || state->reported) {
        webkit_download_cancel(download);
        return TRUE;
    }
    std::filesystem::path destination;
    std::string url;
    try {
        destination = engine_download_folder() / last_component(suggested_download_name(download, suggested_filename));
        url = request_url(download);
    } catch (...) {
        // Out of memory: the download cannot be steered and must not go on
        // under the engine's own rules.
        webkit_download_cancel(download);
        return TRUE;
    }
    if (!ask(*state, download, DownloadRequested{url, destination})) {
        state->refused = true;
        webkit_download_cancel(download);
        return TRUE;
    }

    Result<DownloadFiles> files =
        names_a_file(destination) ? reserve_download_files(destination) : Result<DownloadFiles>(Error{"no file name"});
    GCharPtr staging_uri;
    if (files)
        staging_uri.reset(g_filename_to_uri(files.value().staging_file().c_str(), nullptr, nullptr));
    if (!files || !staging_uri) {
        // Nowhere to write: the cancel ends in "failed" and the handler hears
        // of the failure like of any other.
        if (files)
            discard_download_files(files.value());
        webkit_download_cancel(download);
        return TRUE;
    }
    state->files = std::move(files).value();
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, staging_uri.get());
    return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) noexcept {
    if (DownloadState* state = state_of(download))
        state->failed = true;
}

// Where a whole body is now: at its reserved name, or, where it cannot take
// that name (a folder put there meanwhile, a folder gone read-only), in its
// staging folder for good. None when it is gone as well.
struct PlacedBody {
    std::optional<std::filesystem::path> path;
    bool kept_elsewhere = false;
};

PlacedBody place_whole_body(DownloadFiles& files) noexcept {
    std::filesystem::path body;
    try {
        body = files.staging_file();
        // Dropped: why the move failed. The notice says where the body is
        // instead, and that is what the student needs.
        if (move_into_place(files))
            return {files.final_path, false};
    } catch (...) {
        // Out of memory for a path: the body was not moved. Without even its
        // path for the notice, the notice is a failure, but the body stays.
        if (body.empty()) {
            keep_staged_body(files);
            return {};
        }
    }
    if (keep_whole_body(files, body))
        return {std::move(body), true};
    discard_download_files(files);
    return {};
}

void on_finished(WebKitDownload* download, gpointer) noexcept {
    DownloadState* state = state_of(download);
    if (state == nullptr || state->reported)
        return;
    state->reported = true;

    PlacedBody placed;
    if (!state->drive_by && !state->failed && state->files && received_whole_body(download))
        placed = place_whole_body(*state->files);
    else if (state->files)
        discard_download_files(*state->files);
    if (!state->refused) {
        const bool success = placed.path.has_value();
        ask(*state, download,
            DownloadFinished{request_url(download), std::move(placed.path), success, placed.kept_elsewhere});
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
        state = new DownloadState{.handler = view->handler};
    } catch (...) {
        return;   // out of memory: the engine handles the download on its own
    }
    g_object_set_data_full(G_OBJECT(download), state_key, state,
                           [](gpointer owned) { delete static_cast<DownloadState*>(owned); });
    view->live.emplace_back(GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download))));
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);

    // Refused before the engine asks where to write, so nothing is written;
    // the cancel ends in "finished", where the page hears of the failure.
    const MainFrameDocument* document = main_frame_document(web_view);
    if (view->sources.is_drive_by_download(download, document ? document->committed_address() : std::string_view())) {
        state->drive_by = true;
        webkit_download_cancel(download);
    }
}

// The view goes with its window, and with the last window the program ends
// before the engine's notices of these downloads' ends could come. Each is
// cancelled, its staging folder and its empty reservation removed now, and
// it is silenced, since the page that would show its toast is gone.
void on_web_view_destroyed(WebKitWebView* web_view, gpointer) noexcept {
    ViewDownloads* view = downloads_of(web_view);
    if (view == nullptr)
        return;
    auto ending = std::exchange(view->live, {});
    for (const GObjectPtr<WebKitDownload>& download : ending) {
        if (DownloadState* state = state_of(download.get())) {
            state->reported = true;
            if (state->files)
                discard_download_files(*state->files);
        }
        webkit_download_cancel(download.get());
    }
}

// What a run that ended without cleaning up (a crash, a kill) left in the
// Downloads folder goes once per process, when the loop is idle, so it never
// delays the window.
void remove_abandoned_downloads_once() {
    static bool scheduled = false;
    if (std::exchange(scheduled, true))
        return;
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer) noexcept -> gboolean {
            try {
                remove_abandoned_downloads(engine_download_folder());
            } catch (...) {
                // Only memory can run out here; the next start tries again.
            }
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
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
                           new ViewDownloads{std::make_shared<const DownloadNoticeHandler>(std::move(handler)),
                                             DownloadSources(std::move(allowed_hosts)),
                                             {}},
                           [](gpointer owned) { delete static_cast<ViewDownloads*>(owned); });
    g_signal_connect(web_view, "destroy", G_CALLBACK(on_web_view_destroyed), nullptr);
    // The context is shared and outlives the view; connecting with the view
    // as the object ends the connection when the view goes.
    g_signal_connect_object(webkit_web_view_get_context(web_view), "download-started", G_CALLBACK(on_download_started),
                            web_view, G_CONNECT_DEFAULT);
    remove_abandoned_downloads_once();
}

void downloads_note_decision(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type) noexcept {
    ViewDownloads* view = downloads_of(web_view);
    if (view == nullptr)
        return;
    try {
        view->sources.note(decision, type);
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
