// Reserving, staging, completing and discarding a download's files with
// Win32 calls: CREATE_NEW, CreateDirectoryW and MoveFileExW each succeed or
// fail as a whole, which is what keeps two downloads apart.

#include "download_files.hpp"

#include "failure.hpp"
#include "handles.hpp"
#include "download_names.hpp"
#include "text.hpp"

#include <string>
#include <system_error>

namespace shell::win32 {
namespace {

// Far more than any folder holds of one name; past it something else is wrong.
constexpr int highest_number = 9999;

std::string utf8(const std::filesystem::path& path) {
    return to_utf8(path.native());
}

bool path_exists(const std::filesystem::path& path) noexcept {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Only the empty file we created goes; anything written there since is
// somebody's data.
void remove_empty_placeholder(const DownloadFiles& files) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(files.final_path.c_str(), GetFileExInfoStandard, &data) &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && data.nFileSizeLow == 0 && data.nFileSizeHigh == 0)
        DeleteFileW(files.final_path.c_str());
}

}   // namespace

Result<DownloadFiles> reserve_download_files(const std::filesystem::path& wanted) {
    const std::filesystem::path folder = wanted.parent_path();
    const std::string name = utf8(wanted.filename());
    DownloadFiles files;
    for (int number = 0;; ++number) {
        if (number > highest_number)
            return Error{"no free name for " + utf8(wanted)};
        std::filesystem::path candidate = number == 0 ? wanted : folder / to_utf16(numbered_name(name, number));
        UniqueHandle file(
            CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() != INVALID_HANDLE_VALUE) {
            files.final_path = std::move(candidate);
            break;
        }
        const DWORD code = GetLastError();
        file.release();   // INVALID_HANDLE_VALUE is not a handle to close
        // A folder of that name answers "access denied"; it is taken all the same.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS &&
            !(code == ERROR_ACCESS_DENIED && path_exists(candidate)))
            return failure("the download's file " + utf8(candidate) + " could not be created", code);
    }

    // Hidden, and unique by construction: nothing of anyone else is inside,
    // so whatever the engine leaves there is its own.
    const std::wstring stem = L".sorvel-download-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (unsigned attempt = 0;; ++attempt) {
        std::filesystem::path staging =
            folder / (stem + std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt));
        if (CreateDirectoryW(staging.c_str(), nullptr)) {
            SetFileAttributesW(staging.c_str(), FILE_ATTRIBUTE_HIDDEN);   // only looks; a visible one works too
            files.staging_dir = std::move(staging);
            return files;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS || attempt >= highest_number) {
            DeleteFileW(files.final_path.c_str());   // our empty placeholder, created a moment ago
            return failure("a staging folder could not be created in " + utf8(folder), code);
        }
    }
}

Moved move_into_place(const DownloadFiles& files, const std::filesystem::path& written) noexcept {
    // The placeholder is ours; replacing it is the point of having reserved it.
    if (!MoveFileExW(written.c_str(), files.final_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD code = GetLastError();
        // A handle without FILE_SHARE_DELETE on either file, or a byte-range
        // lock: someone else's, and usually gone within seconds.
        return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION
                   ? Moved::Held
                   : Moved::Failed;
    }
    std::error_code ignored;   // a leftover empty hidden folder costs nothing
    std::filesystem::remove_all(files.staging_dir, ignored);
    return Moved::Done;
}

bool keep_in_staging(const DownloadFiles& files, const std::filesystem::path& written) noexcept {
    const DWORD attributes = GetFileAttributesW(written.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    // Renaming the folder would fail like the move did while the file in it
    // is held; its attributes can still change.
    const DWORD folder = GetFileAttributesW(files.staging_dir.c_str());
    if (folder != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(files.staging_dir.c_str(), folder & ~FILE_ATTRIBUTE_HIDDEN);
    remove_empty_placeholder(files);
    return true;
}

bool discard_download_files(const DownloadFiles& files) noexcept {
    std::error_code ignored;   // what will not go yet is told by the answer
    std::filesystem::remove_all(files.staging_dir, ignored);
    remove_empty_placeholder(files);
    return !path_exists(files.staging_dir);
}

}   // namespace shell::win32
