#pragma once
// The download layer's own rules, in plain C++ so that tests use them without
// an engine: when a body counts as complete, and when a download counts as a
// drive-by download. File names and staging are the common part's.

#include "shell/window.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace shell::gtk {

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

}   // namespace shell::gtk
