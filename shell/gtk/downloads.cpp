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

#include "attachments.hpp"
#include "download_body.hpp"
#include "download_files.hpp"
#include "download_names.hpp"
#include "download_source_watch.hpp"
#include "downloads_folder.hpp"
#include "glib_ptr.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell::gtk {
namespace {

constexpr const char* handler_key = "sorvel-download-handler";
constexpr const char* live_key = "sorvel-live-downloads";
constexpr const char* state_key = "sorvel-download-state";

using SharedHandler = std::shared_ptr<const DownloadNoticeHandler>;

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

// The downloads of one web view that have not ended, each held until it ends
// or the view goes.
using LiveDownloads = std::vector<GObjectPtr<WebKitDownload>>;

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

LiveDownloads* live_downloads_of(WebKitWebView* web_view) {
    return web_view ? static_cast<LiveDownloads*>(g_object_get_data(G_OBJECT(web_view), live_key)) : nullptr;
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
    LiveDownloads* live = live_downloads_of(webkit_download_get_web_view(download));
    if (live == nullptr)
        return;
    auto held = std::find_if(live->begin(), live->end(), [download](const auto& d) { return d.get() == download; });
    if (held != live->end()) {
        GObjectPtr<WebKitDownload> last_reference = std::move(*held);
        live->erase(held);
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
        destination = engine_download_folder() / last_component(suggested_filename ? suggested_filename : "");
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

void on_finished(WebKitDownload* download, gpointer) noexcept {
    DownloadState* state = state_of(download);
    if (state == nullptr || state->reported)
        return;
    state->reported = true;

    bool success = !state->drive_by && !state->failed && state->files && received_whole_body(download) &&
                   move_into_place(*state->files);
    if (!success && state->files)
        discard_download_files(*state->files);
    if (!state->refused) {
        std::optional<std::filesystem::path> saved;
        if (success)
            saved = state->files->final_path;
        ask(*state, download, DownloadFinished{request_url(download), std::move(saved), success});
    }
    forget_live_download(download);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
    auto* web_view = static_cast<WebKitWebView*>(data);
    if (webkit_download_get_web_view(download) != web_view)
        return;   // another view's download; its own attachment sees it
    auto* handler = static_cast<SharedHandler*>(g_object_get_data(G_OBJECT(web_view), handler_key));
    LiveDownloads* live = live_downloads_of(web_view);
    if (handler == nullptr || live == nullptr)
        return;
    DownloadState* state = nullptr;
    try {
        live->reserve(live->size() + 1);
        state = new DownloadState{.handler = *handler};
    } catch (...) {
        return;   // out of memory: the engine handles the download on its own
    }
    g_object_set_data_full(G_OBJECT(download), state_key, state,
                           [](gpointer owned) { delete static_cast<DownloadState*>(owned); });
    live->emplace_back(GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download))));
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);

    // Refused before the engine asks where to write, so nothing is written;
    // the cancel ends in "finished", where the page hears of the failure.
    if (is_drive_by_download(web_view, download)) {
        state->drive_by = true;
        webkit_download_cancel(download);
    }
}

// The view goes with its window, and with the last window the program ends
// before the engine's notices of these downloads' ends could come. Each is
// cancelled, its staging folder and its empty reservation removed now, and
// it is silenced, since the page that would show its toast is gone.
void on_web_view_destroyed(WebKitWebView* web_view, gpointer) noexcept {
    LiveDownloads* live = live_downloads_of(web_view);
    if (live == nullptr)
        return;
    LiveDownloads ending = std::exchange(*live, {});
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

void attach_download_handler(WebKitWebView* web_view, DownloadNoticeHandler handler) {
    if (!handler)
        return;
    g_object_set_data_full(G_OBJECT(web_view), handler_key,
                           new SharedHandler(std::make_shared<const DownloadNoticeHandler>(std::move(handler))),
                           [](gpointer owned) { delete static_cast<SharedHandler*>(owned); });
    g_object_set_data_full(G_OBJECT(web_view), live_key, new LiveDownloads,
                           [](gpointer owned) { delete static_cast<LiveDownloads*>(owned); });
    g_signal_connect(web_view, "destroy", G_CALLBACK(on_web_view_destroyed), nullptr);
    // The context is shared and outlives the view; connecting with the view
    // as the object ends the connection when the view goes.
    g_signal_connect_object(webkit_web_view_get_context(web_view), "download-started", G_CALLBACK(on_download_started),
                            web_view, G_CONNECT_DEFAULT);
    remove_abandoned_downloads_once();
}

}   // namespace shell::gtk
