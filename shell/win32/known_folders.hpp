#pragma once
// Folders the shell asks Windows for by their known-folder id.

#include "shell/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace shell::win32 {

// The current user's Downloads folder, as SHGetKnownFolderPath reports it
// (redirections included); absent when the lookup fails.
std::optional<std::filesystem::path> downloads_folder();

// The web engine's per-user data folder, %LOCALAPPDATA%\<identifier>,
// created when it does not exist yet.
Result<std::filesystem::path> engine_data_folder(std::string_view identifier);

}   // namespace shell::win32
