#include "known_folders.hpp"

#include "failure.hpp"
#include "handles.hpp"
#include "text.hpp"

#include <knownfolders.h>
#include <shlobj.h>

namespace shell::win32 {
namespace {

// The buffer Windows hands back is freed with CoTaskMemFree, also when the
// call fails.
Result<std::filesystem::path> known_folder(const KNOWNFOLDERID& id, DWORD flags, std::string_view name) {
    wchar_t* raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, flags, nullptr, &raw);
    CoTaskMemPtr<wchar_t> owned(raw);
    if (FAILED(result))
        return failure("the " + std::string(name) + " folder could not be looked up",
                       static_cast<std::uint32_t>(result));
    return std::filesystem::path(std::wstring(owned.get()));
}

}   // namespace

std::optional<std::filesystem::path> known_downloads_folder() {
    auto folder = known_folder(FOLDERID_Downloads, 0, "Downloads");
    // Only an absolute path is a folder downloads can be put in.
    if (!folder || !folder.value().is_absolute())
        return std::nullopt;
    return std::move(folder).value();
}

FolderLookup& downloads_folder_lookup() {
    static FolderLookup lookup = known_downloads_folder;
    return lookup;
}

std::optional<std::filesystem::path> downloads_folder() {
    const FolderLookup& lookup = downloads_folder_lookup();
    return lookup ? lookup() : std::nullopt;
}

Result<std::filesystem::path> engine_data_folder(std::string_view identifier) {
    // KF_FLAG_CREATE: a new account may not have its local application data
    // folder yet.
    auto local_data = known_folder(FOLDERID_LocalAppData, KF_FLAG_CREATE, "local application data");
    if (!local_data)
        return std::move(local_data).error();
    std::filesystem::path folder = local_data.value() / to_utf16(identifier);
    if (CreateDirectoryW(folder.c_str(), nullptr))
        return folder;
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return folder;
    return failure("the web engine's data folder " + to_utf8(folder.native()) + " could not be created", code);
}

}   // namespace shell::win32
