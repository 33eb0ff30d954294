#pragma once
// The few file operations of a download's staging that each platform does
// its own way: the lock that ends with the process that holds it, a file's
// identity, and the calls that must succeed or fail as a whole. The build
// picks one implementation: posix/ (flock, (device, inode), O_EXCL, mkdtemp,
// rename) or windows/ (a handle held without sharing, (volume serial, file
// index), CREATE_NEW, CreateDirectoryW, MoveFileExW).

#include "download_names.hpp"

#include "shell/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell::files {

// Which file a path named when it was looked at: a file replaced under the
// same name has another identity.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An open file, closed by its owner. A mark held by its owner (see
// create_held_file and take_unheld_file) is held until it is closed, or until
// the process ends, however it ends.
class HeldFile {
  public:
    HeldFile() noexcept = default;
    explicit HeldFile(std::intptr_t handle) noexcept : handle_(handle) {}
    HeldFile(HeldFile&& other) noexcept : handle_(other.release()) {}
    HeldFile& operator=(HeldFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.release();
        }
        return *this;
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { close(); }

    bool is_open() const noexcept { return handle_ != no_handle; }
    std::intptr_t handle() const noexcept { return handle_; }
    void close() noexcept;

  private:
    // -1: no file descriptor, and INVALID_HANDLE_VALUE.
    static constexpr std::intptr_t no_handle = -1;
    std::intptr_t release() noexcept {
        const std::intptr_t handle = handle_;
        handle_ = no_handle;
        return handle;
    }
    std::intptr_t handle_ = no_handle;
};

// `path` as UTF-8 for a message; never throws.
std::string shown_path(const std::filesystem::path& path) noexcept;

// What the folder allows of one name.
NameLimits name_limits_in(const std::filesystem::path& folder);

// True when `name` names one file of a folder as it stands: no separator,
// nothing the platform reads as anything but a file's name.
bool names_one_file(std::string_view name);

// The name the engine writes a download's body under in its staging folder,
// for a download to be saved as `final_name`: short and fixed, so that the
// engine's own suffix fits any folder. On Windows it keeps a short extension
// of the final name, by which the engine and Windows judge what a file is.
std::filesystem::path staged_file_name(const std::filesystem::path& final_name);

// Creates `folder`/`prefix` followed by six characters of its own, as a new
// folder that nobody else has, hidden where the platform has such a mark.
Result<std::filesystem::path> create_unique_folder(const std::filesystem::path& folder, std::string_view prefix);

// Creates `path` as a new file, held: nobody else can hold it until it is
// closed or the process ends.
Result<HeldFile> create_held_file(const std::filesystem::path& path);

// Opens the file at `path`, held as above, when it is a plain file that
// nobody holds; nothing otherwise (also when it is not there).
std::optional<HeldFile> take_unheld_file(const std::filesystem::path& path) noexcept;

bool write_all(const HeldFile& file, std::string_view bytes) noexcept;
// The file's first bytes, at most `most`; nothing when it has more or cannot
// be read.
std::optional<std::string> read_at_most(const HeldFile& file, std::size_t most);

// Renames the held file `file`, open at `from`, to `to` in the same folder.
Status rename_held_file(const HeldFile& file, const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the held file `file`, open at `path`, and closes it. Removed while
// still held, so that nobody finds it unheld in between.
void remove_held_file(HeldFile& file, const std::filesystem::path& path) noexcept;

// Creates `path` as a new empty file and gives its identity; nothing when
// the name is taken (by a file, a folder or anything else).
Result<std::optional<FileIdentity>> create_new_empty_file(const std::filesystem::path& path);

// Moves `from` over `to`, replacing it, in one step.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path` while it is still the empty plain file of identity
// `identity`; leaves anything else there alone.
void remove_if_same_empty_file(const std::filesystem::path& path, FileIdentity identity) noexcept;

// How long a whole body whose move over the reservation failed is tried
// again: on Windows another program's open file (a virus scanner's) stops a
// rename and lets go within seconds; a POSIX rename is stopped by nothing
// but lasting causes, so it is not tried again.
std::chrono::milliseconds move_retry_span() noexcept;

// Makes the staging folder of a body kept there for good visible where the
// platform hides folders by a mark (Windows); a POSIX folder keeps its
// hidden name, since renaming it could fail as the move did.
void unhide_folder(const std::filesystem::path& folder) noexcept;

// True when `path` is a folder itself, not a link or other way to a folder
// elsewhere.
bool is_plain_folder(const std::filesystem::path& path) noexcept;

}   // namespace shell::files
