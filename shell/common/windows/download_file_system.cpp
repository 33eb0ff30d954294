// The staging's file operations with Win32 calls: CREATE_NEW,
// CreateDirectoryW and MoveFileExW each succeed or fail as a whole. A mark is
// held by a handle opened without sharing: nobody else can open it while its
// owner's handle is open, and Windows closes every handle of a process that
// ends, however it ends. Wide strings only at the calls; names stay UTF-8.

#include "common/download_file_system.hpp"

#include <windows.h>

#include <cstring>
#include <system_error>
#include <vector>

namespace shell::files {
namespace {

HANDLE handle_of(const HeldFile& file) {
    return reinterpret_cast<HANDLE>(file.handle());
}

HeldFile hold(HANDLE handle) {
    return HeldFile(reinterpret_cast<std::intptr_t>(handle));
}

Error failure(const std::string& what, DWORD code) {
    return Error{what + ": " + std::system_category().message(static_cast<int>(code)) + " (Windows error " +
                 std::to_string(code) + ")"};
}

std::optional<BY_HANDLE_FILE_INFORMATION> information(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return info;
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool is_plain_file(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Six letters and digits, as mkdtemp draws them. The folder's creation,
// not the draw, makes the name ours, so a plain generator does.
std::wstring six_characters(std::uint64_t& state) {
    static constexpr wchar_t alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring text;
    for (int i = 0; i < 6; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += alphabet[(state >> 33) % (sizeof alphabet / sizeof alphabet[0] - 1)];
    }
    return text;
}

}   // namespace

void HeldFile::close() noexcept {
    if (is_open())
        CloseHandle(reinterpret_cast<HANDLE>(release()));
}

NameLimits name_limits_in(const std::filesystem::path& folder) {
    // The folder as the name will be joined to it, separator included.
    return windows_name_limits((folder / L"x").native().size() - 1);
}

bool names_one_file(std::string_view name) {
    // Whatever Windows would change or read as more than a name (a separator,
    // a stream after ":", a device) is not one file of the folder.
    return !name.empty() && windows_safe_name(name) == name;
}

std::filesystem::path staged_file_name(const std::filesystem::path& final_name) {
    // Longer than this is no type Windows knows, and would only eat into the
    // room the engine's suffix needs.
    constexpr std::size_t longest_extension = 16;
    std::filesystem::path name(L"download");
    const std::filesystem::path extension = final_name.extension();
    if (extension.native().size() <= longest_extension)
        name += extension;
    return name;
}

Result<std::filesystem::path> create_unique_folder(const std::filesystem::path& folder, std::string_view prefix) {
    std::uint64_t state = GetTickCount64() ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                          reinterpret_cast<std::uintptr_t>(&state);
    const std::filesystem::path prefix_path(std::u8string(prefix.begin(), prefix.end()));
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path candidate = folder / (prefix_path.native() + six_characters(state));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            SetFileAttributesW(candidate.c_str(), FILE_ATTRIBUTE_HIDDEN);   // only looks; a visible one works too
            return candidate;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS || attempt >= 9999)
            return failure("cannot create a staging folder in " + shown_path(folder), code);
    }
}

Result<HeldFile> create_held_file(const std::filesystem::path& path) {
    // DELETE, so that the mark can be renamed through this very handle: no
    // other handle can be opened to it.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failure("cannot create " + shown_path(path), GetLastError());
    return hold(handle);
}

std::optional<HeldFile> take_unheld_file(const std::filesystem::path& path) noexcept {
    // A sharing violation here means its owner holds it: it is alive.
    HeldFile file =
        hold(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.is_open())
        return std::nullopt;
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = information(handle_of(file));
    if (!info || !is_plain_file(*info))
        return std::nullopt;
    return file;
}

bool write_all(const HeldFile& file, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = bytes.size() > 1U << 20 ? 1U << 20 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(handle_of(file), bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

std::optional<std::string> read_at_most(const HeldFile& file, std::size_t most) {
    std::string text(most + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        DWORD got = 0;
        if (!ReadFile(handle_of(file), text.data() + size, static_cast<DWORD>(text.size() - size), &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        size += got;
    }
    if (size > most)
        return std::nullopt;
    text.resize(size);
    return text;
}

Status rename_held_file(const HeldFile& file, const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::wstring& target = to.native();
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
    if (!SetFileInformationByHandle(handle_of(file), FileRenameInfo, rename, static_cast<DWORD>(buffer.size())))
        return failure("cannot rename " + shown_path(from), GetLastError());
    return {};
}

void remove_held_file(HeldFile& file, const std::filesystem::path& path) noexcept {
    // Through the owner's own handle, which nobody else can share: the
    // removal cannot be refused for another program's sake.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool removed = file.is_open() && SetFileInformationByHandle(handle_of(file), FileDispositionInfo,
                                                                      &disposition, sizeof disposition);
    file.close();
    if (!removed)
        DeleteFileW(path.c_str());
}

Result<std::optional<FileIdentity>> create_new_empty_file(const std::filesystem::path& path) {
    HeldFile file =
        hold(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.is_open()) {
        const DWORD code = GetLastError();
        // A folder of that name answers "access denied"; it is taken all the same.
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
            (code == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES))
            return std::optional<FileIdentity>();
        return failure("cannot create " + shown_path(path), code);
    }
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = information(handle_of(file));
    if (!info) {
        const DWORD code = GetLastError();
        file.close();
        DeleteFileW(path.c_str());   // our empty file, created a moment ago
        return failure("cannot read back " + shown_path(path), code);
    }
    return std::optional<FileIdentity>(identity_of(*info));
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return failure("cannot move the download to " + shown_path(to), GetLastError());
    return {};
}

void remove_if_same_empty_file(const std::filesystem::path& path, FileIdentity identity) noexcept {
    // Checked and removed through one handle, so what goes is exactly the
    // file that was checked.
    HeldFile file =
        hold(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.is_open())
        return;
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = information(handle_of(file));
    if (!info || !is_plain_file(*info) || info->nFileSizeHigh != 0 || info->nFileSizeLow != 0 ||
        identity_of(*info) != identity)
        return;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle_of(file), FileDispositionInfo, &disposition, sizeof disposition);
}

std::chrono::milliseconds move_retry_span() noexcept {
    return std::chrono::seconds(5);
}

void unhide_folder(const std::filesystem::path& folder) noexcept {
    // Dropped: a folder that stays hidden still holds the body, and the
    // notice gives its whole path.
    if (const DWORD attributes = GetFileAttributesW(folder.c_str()); attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
}

bool is_plain_folder(const std::filesystem::path& path) noexcept {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}   // namespace shell::files
