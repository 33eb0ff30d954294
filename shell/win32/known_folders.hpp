#pragma once
// Folders the shell asks Windows for by their known-folder id.

#include "shell/result.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace shell::win32 {

// The current user's Downloads folder, as SHGetKnownFolderPath reports it
// (redirections included); absent when the lookup fails.
std::optional<std::filesystem::path> known_downloads_folder();

// The Downloads folder the shell uses, for downloads and for the sweep of a
// dead run's leftovers in it: known_downloads_folder, unless a test program
// put a folder of its own in its place.
using FolderLookup = std::function<std::optional<std::filesystem::path>()>;
FolderLookup& downloads_folder_lookup();
std::optional<std::filesystem::path> downloads_folder();

// The web engine's per-user data folder, %LOCALAPPDATA%\<identifier>,
// created when it does not exist yet.
Result<std::filesystem::path> engine_data_folder(std::string_view identifier);

}   // namespace shell::win32
