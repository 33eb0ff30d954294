#pragma once
// How the program describes its window and what it attaches to the web view.
// Plain C++: nothing of the toolkit shows through.

#include "shell/result.hpp"

#include <url/url.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell {

struct LogicalSize {
    int width = 0;
    int height = 0;
};

struct DocumentStartScript {
    std::string source;
    bool linux_main_frame_only = true;   // the Windows engine runs it in every frame
};

// The hosts whose http and https addresses the window shows itself: a host
// equal to one of `exact`, or ending with one of `suffixes` (each starting
// with a full stop, so that only subdomains match). The shell derives every
// answer about addresses from them (common/address_road.hpp): what loads in
// the window and what goes to the browser or to another application, which
// documents may ask the student anything, and on Linux the engine's rules
// that stop an outside load of the main document before its request is sent.
struct AllowedHosts {
    std::vector<std::string> exact;
    std::vector<std::string> suffixes;
};

// Whether the window shows this address itself, asked without any side
// effect: the shell uses it to decide whose load failures, permission
// requests and sign-in prompts it answers. Safe to call at any time.
using KeepsAddress = std::function<bool(const url::Url& address)>;

// The web view, as seen from a download handler.
class Webview {
  public:
    virtual ~Webview() = default;
    // Runs the script in the current document without waiting for a result.
    virtual Status evaluate_script(std::string_view script) = 0;
};

struct DownloadRequested {
    std::string_view url;
    // The engine's name for it, alone; the handler puts it where it goes (left
    // relative, it goes where the engine itself would save).
    std::filesystem::path& destination;
};

struct DownloadFinished {
    std::string_view url;
    std::optional<std::filesystem::path> path;
    bool success = false;
    // A whole body that could not take its name in the folder it was meant
    // for (another program held it open, something else took the name): it
    // was left at `path` instead.
    bool kept_elsewhere = false;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

// The shell's side of a download: told of each download's request and end.
// Answers whether the download goes on; ignored for a finished download.
using DownloadNoticeHandler = std::function<bool(Webview& webview, const DownloadEvent& event)>;

struct WindowDescription {
    std::string label;
    url::Url first_address;   // a web address, or a page of the shell's local origin
    std::string title;
    std::optional<LogicalSize> inner_size;
    std::optional<int> min_inner_width;
    std::optional<int> min_inner_height;
    bool centred = false;
    std::vector<DocumentStartScript> document_start_scripts;
    // None: every address loads in the window, as the engine would have it,
    // and the window keeps none as its own.
    std::optional<AllowedHosts> allowed_hosts;
    DownloadNoticeHandler download_handler;
};

// What a successful build hands back. The program keeps no handle to its
// window, so this only names it.
struct WindowHandle {
    std::string label;
};

}   // namespace shell
