#pragma once
// A download's files on disk. The final name is reserved before the first
// byte arrives, by creating it empty and exclusively, so no existing file is
// ever replaced and two downloads never share a name. The engine writes into
// a private folder next to it; only a complete file is moved over the
// reservation.

#include "shell/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace shell::gtk {

struct DownloadFiles {
    std::filesystem::path final_path;    // an empty placeholder until the download is moved into place
    std::filesystem::path staging_dir;   // created for this download alone, in the same folder

    std::filesystem::path staging_file() const { return staging_dir / final_path.filename(); }
};

// Reserves `wanted`, or the first free numbered variant of it, and creates
// the staging folder beside it.
Result<DownloadFiles> reserve_download_files(const std::filesystem::path& wanted);

// Replaces the placeholder with the staged file and removes the staging folder.
Status move_into_place(const DownloadFiles& files);

// Removes the staging folder with whatever the engine left in it, and the
// placeholder while it is still the empty file we created.
void discard_download_files(const DownloadFiles& files) noexcept;

}   // namespace shell::gtk
