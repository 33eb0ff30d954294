#pragma once
// The user's Downloads folder, as the desktop's XDG user-dirs file names it.

#include <glib.h>

#include <filesystem>
#include <optional>

namespace shell::gtk {

// Absent when the entry is not set: GLib does not fall back to a folder the
// user never chose for it.
inline std::optional<std::filesystem::path> xdg_downloads_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder == nullptr || !g_path_is_absolute(folder))
        return std::nullopt;
    return std::filesystem::path(folder);
}

}   // namespace shell::gtk
