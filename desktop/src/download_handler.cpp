// Where a download goes and what the page says about it. The handler keeps
// nothing between calls, so downloads running side by side never disturb one
// another. It shows its toasts through the web view it is handed, and a web
// view runs script only on the thread that owns it, so the shell calls the
// handler there.

#include "download_handler.hpp"

#include "texts.hpp"

#include <url/utf8.hpp>

#include <type_traits>
#include <variant>

namespace sorvel {
namespace {

// The proposed destination's last component, joined to the Downloads folder.
// A proposal without a file name of its own ("", "/", ".../..", ".../.")
// gets the fallback name rather than naming the folder or its parent.
std::filesystem::path destination_in(const std::filesystem::path& downloads_dir,
                                     const std::filesystem::path& proposed) {
    std::filesystem::path name = proposed.filename();
    if (name.empty() || name == "." || name == "..")
        name = std::filesystem::path(std::string(texts::download_fallback_name));
    return downloads_dir / name;
}

// UTF-8 on every system: the bytes of a Linux name as they are, a Windows
// name converted from UTF-16.
std::string shown(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return url::replace_invalid_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string saved_message(const shell::DownloadFinished& finished) {
    // Not where the student would look: the whole path says where it is.
    if (finished.kept_elsewhere && finished.path)
        return std::string(texts::download_kept_elsewhere_prefix) + shown(*finished.path);
    std::string message(texts::download_saved_prefix);
    if (finished.path)
        message += shown(finished.path->filename());
    return message;
}

void show(shell::Webview& webview, std::string_view toast_script) {
    // A toast that cannot be shown costs the user a message, never the
    // download, so the failure goes no further.
    (void)webview.evaluate_script(toast_script);
}

}   // namespace

DownloadHandler::DownloadHandler(std::optional<std::filesystem::path> downloads_dir)
    : downloads_dir_(std::move(downloads_dir)) {}

bool DownloadHandler::operator()(shell::Webview& webview, const shell::DownloadEvent& event) const noexcept {
    try {
        std::visit(
            [&](const auto& happened) {
                using Event = std::decay_t<decltype(happened)>;
                if constexpr (std::is_same_v<Event, shell::DownloadRequested>) {
                    if (downloads_dir_)
                        happened.destination = destination_in(*downloads_dir_, happened.destination);
                    show(webview, texts::download_started_script);
                } else {
                    const std::string message =
                        happened.success ? saved_message(happened) : std::string(texts::download_failed);
                    show(webview, toast_call(message));
                }
            },
            event);
    } catch (...) {
        // Only memory can run out here; the download itself still goes on.
    }
    return true;
}

std::string toast_call(std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string script(texts::toast_call_open);
    script += '"';
    // Valid UTF-8 first, as a browser would decode it; then every byte at or
    // above 0x80 belongs to a whole character and is copied unchanged.
    for (const char byte : url::replace_invalid_utf8(text)) {
        switch (byte) {
        case '"': script += "\\\""; break;
        case '\\': script += "\\\\"; break;
        case '\b': script += "\\b"; break;
        case '\t': script += "\\t"; break;
        case '\n': script += "\\n"; break;
        case '\f': script += "\\f"; break;
        case '\r': script += "\\r"; break;
        default:
            if (static_cast<unsigned char>(byte) < 0x20) {
                script += "\\u00";
                script += hex_digits[byte >> 4];
                script += hex_digits[byte & 0xF];
            } else {
                script += byte;
            }
        }
    }
    script += '"';
    script += texts::toast_call_close;
    return script;
}

}   // namespace sorvel
