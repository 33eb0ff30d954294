#pragma once
// A download's files on disk. The final name is reserved before the engine
// writes anything, by creating it empty and exclusively, so no existing file
// is ever replaced and two downloads never share a name. The engine writes
// into a hidden folder of this download's own beside it, together with any
// partial files it keeps there; only a complete file is moved over the
// reservation.

#include "shell/result.hpp"

#include <filesystem>

namespace shell::win32 {

struct DownloadFiles {
    std::filesystem::path final_path;    // an empty placeholder until the download is moved into place
    std::filesystem::path staging_dir;   // created for this download alone, in the same folder

    std::filesystem::path staging_file() const { return staging_dir / final_path.filename(); }
};

// Reserves `wanted`, or the first free numbered variant of it ("name (1).ext"),
// and creates the staging folder beside it. `wanted` must name a file in an
// absolute folder.
Result<DownloadFiles> reserve_download_files(const std::filesystem::path& wanted);

enum class Moved {
    Done,
    Held,   // another program has the file open (a virus scanner, an indexer): worth another try soon
    Failed,
};

// Replaces the placeholder with `written`, the file the engine completed in
// the staging folder, and removes the staging folder.
Moved move_into_place(const DownloadFiles& files, const std::filesystem::path& written) noexcept;

// Leaves `written`, a whole body that could not be moved into place, where
// it is, and makes it easy to find: the staging folder is no longer hidden
// and the empty placeholder goes. Answers whether there is such a file.
bool keep_in_staging(const DownloadFiles& files, const std::filesystem::path& written) noexcept;

// Removes the staging folder with whatever the engine left in it, and the
// placeholder while it is still the empty file that was created. Answers
// whether the staging folder is gone: the engine may still hold a file in it.
bool discard_download_files(const DownloadFiles& files) noexcept;

}   // namespace shell::win32
