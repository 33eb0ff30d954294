#pragma once
// Two rules on a download that only an engine which tells so much can apply
// (WebKitGTK does; WebView2 tells neither how a body was sent nor which frame
// started a download): when a body counts as complete, and when a download
// counts as a drive-by download, with what the navigations before it say of
// where it comes from.

#include "shell/window.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace shell {

// The engine only knows how many bytes it received; a body shorter than the
// length the server announced was cut off, even where the engine (HTTP/1.0)
// reports it as finished. A compressed body is announced at its compressed
// length but received decoded, so its two lengths cannot be compared and it
// counts as complete. An announced length of 0 means none was announced.
bool body_complete(std::uint64_t announced_length, std::uint64_t received_length,
                   std::optional<std::string_view> content_encoding) noexcept;

// Whether a download comes from a frame of another host without the user's
// click: a drive-by download, which the program refuses before anything is
// written. Another host is one that is neither the shown page's nor one the
// window itself may show (the navigation check's list of allowed hosts).
//
// The engine tells the main frame's own downloads apart (their response is
// the main frame's main resource), and whether the navigation that led to a
// download came from a click. It does not say which frame started any other
// download, so the download's own address speaks for the frame: a frame
// navigated to a file is showing that file's host, and a download link's
// attribute only counts where the file has the frame's own origin (the
// engine turns other such links into plain navigations); a blob address
// carries the origin that made it. An address without a host (data:) cannot
// be traced to a frame and needs a click.
struct DownloadSource {
    std::string_view address;        // the download's own address
    std::string_view page_address;   // the address of the page the window shows
    const AllowedHosts* allowed_hosts = nullptr;
    bool main_frame_response = false;
    bool user_gesture = false;
};

bool is_drive_by(const DownloadSource& source) noexcept;

// What a web view's navigations say about the downloads that follow them:
// which address the main frame's own response had, and which navigations
// came from a click. The engine tells neither to the download itself.
class DownloadSources {
  public:
    explicit DownloadSources(AllowedHosts allowed_hosts) : allowed_hosts_(std::move(allowed_hosts)) {}

    // The main frame's response for its current load (a main resource).
    void note_main_frame_response(std::string_view address);
    // A navigation of any frame, redirects included.
    void note_navigation(std::string_view address, bool user_gesture);
    // A new main-frame load, or a response shown rather than downloaded.
    void forget_response() noexcept { main_frame_response_address_.clear(); }

    // Whether a download of `address`, just started while the window shows
    // `page_address`, is a drive-by download. A main frame's response
    // answers for one download only.
    bool is_drive_by_download(std::string_view address, std::string_view page_address) noexcept;

  private:
    // Enough for every navigation a page can start between a click and the
    // download it leads to; older ones no longer matter.
    static constexpr std::size_t remembered_navigations = 32;

    struct Navigation {
        std::string address;
        bool user_gesture = false;
    };

    // The latest navigation to `address` came from a click.
    bool clicked(std::string_view address) const noexcept;

    AllowedHosts allowed_hosts_;   // the hosts the window may show: their frames download as the page's own
    std::string main_frame_response_address_;
    std::array<Navigation, remembered_navigations> navigations_;
    std::size_t next_navigation_ = 0;
};

}   // namespace shell
