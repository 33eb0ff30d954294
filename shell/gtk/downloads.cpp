// Downloads of one web view: announced on the shared web context, filtered
// to this view, and steered through the program's handler. The engine alone
// would fail on a name that exists (deleting the existing file), keep a body
// cut short as if complete, and could report a failure twice (failed, then
// finished); this layer puts every download into a name of its own, accepts
// only complete bodies, and reports each end exactly once.

#include "attachments.hpp"
#include "download_files.hpp"
#include "downloads_folder.hpp"
#include "glib_ptr.hpp"

#include <memory>
#include <optional>
#include <string>

namespace shell::gtk {
namespace {

constexpr const char* handler_key = "sorvel-download-handler";
constexpr const char* state_key = "sorvel-download-state";

using SharedHandler = std::shared_ptr<const DownloadNoticeHandler>;

// What one download carries from its start to its end, owned by the download.
struct DownloadState {
    SharedHandler handler;                // outlives the web view if the window closes mid-download
    std::optional<DownloadFiles> files;   // set once a name is reserved
    bool refused = false;                 // the handler said no: it hears nothing more
    bool failed = false;                  // "failed" came; "finished" follows it
    bool reported = false;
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

// Only the last component of the server's name counts, so "../x", "/etc/x"
// and "a/b" cannot leave the folder. Nothing usable leaves the name empty:
// the proposal then names the folder itself, and the handler must choose.
std::string last_component(const char* suggested) {
    std::string name = suggested ? suggested : "";
    if (std::size_t slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name == "." || name == "..")
        name.clear();
    return name;
}

bool names_a_file(const std::filesystem::path& destination) {
    const std::filesystem::path name = destination.filename();
    return destination.is_absolute() && !name.empty() && name != "." && name != "..";
}

// The engine only knows how many bytes it received; a body shorter than the
// length the server announced was cut off, even where the engine (HTTP/1.0)
// reports it as finished. A compressed body is announced at its compressed
// length but received decoded, so its two lengths cannot be compared.
bool body_complete(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (response == nullptr)
        return false;
    guint64 announced = webkit_uri_response_get_content_length(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0)
        return true;
    return announced == 0 || webkit_download_get_received_data_length(download) >= announced;
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested_filename, gpointer) noexcept {
    DownloadState* state = state_of(download);
    if (state == nullptr)
        return FALSE;
    std::filesystem::path destination = engine_download_folder() / last_component(suggested_filename);
    std::string url = request_url(download);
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

    bool success = !state->failed && state->files && body_complete(download) && move_into_place(*state->files);
    if (!success && state->files)
        discard_download_files(*state->files);
    if (state->refused)
        return;
    std::optional<std::filesystem::path> saved;
    if (success)
        saved = state->files->final_path;
    std::string url = request_url(download);
    ask(*state, download, DownloadFinished{url, std::move(saved), success});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
    auto* web_view = static_cast<WebKitWebView*>(data);
    if (webkit_download_get_web_view(download) != web_view)
        return;   // another view's download; its own attachment sees it
    auto* handler = static_cast<SharedHandler*>(g_object_get_data(G_OBJECT(web_view), handler_key));
    if (handler == nullptr)
        return;
    DownloadState* state = nullptr;
    try {
        state = new DownloadState{.handler = *handler};
    } catch (...) {
        return;   // out of memory: the engine handles the download on its own
    }
    g_object_set_data_full(G_OBJECT(download), state_key, state,
                           [](gpointer owned) { delete static_cast<DownloadState*>(owned); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}   // namespace

void attach_download_handler(WebKitWebView* web_view, DownloadNoticeHandler handler) {
    if (!handler)
        return;
    g_object_set_data_full(G_OBJECT(web_view), handler_key,
                           new SharedHandler(std::make_shared<const DownloadNoticeHandler>(std::move(handler))),
                           [](gpointer owned) { delete static_cast<SharedHandler*>(owned); });
    // The context is shared and outlives the view; connecting with the view
    // as the object ends the connection when the view goes.
    g_signal_connect_object(webkit_web_view_get_context(web_view), "download-started", G_CALLBACK(on_download_started),
                            web_view, G_CONNECT_DEFAULT);
}

}   // namespace shell::gtk
