#pragma once
// Puts every download straight into the Downloads folder and tells the user
// about its start and its end with a toast in the page.

#include <shell/window.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvel {

class DownloadHandler {
  public:
    explicit DownloadHandler(std::optional<std::filesystem::path> downloads_dir);

    // Always answers true: the program never refuses a download.
    bool operator()(shell::Webview& webview, const shell::DownloadEvent& event) const noexcept;

  private:
    std::optional<std::filesystem::path> downloads_dir_;   // fixed at creation, only read afterwards
};

// The script that shows `text` through the page's toast function, the text
// written as a JSON string.
std::string toast_call(std::string_view text);

}   // namespace sorvel
