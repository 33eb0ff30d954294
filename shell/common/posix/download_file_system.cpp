// The staging's file operations with POSIX calls: O_EXCL, mkdtemp and rename
// each succeed or fail as a whole, and a lock taken with flock goes with the
// last descriptor of its file, so with the process, however it ends.

#include "common/download_file_system.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell::files {
namespace {

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

int fd_of(const HeldFile& file) {
    return static_cast<int>(file.handle());
}

}   // namespace

void HeldFile::close() noexcept {
    if (is_open())
        ::close(static_cast<int>(release()));
}

NameLimits name_limits_in(const std::filesystem::path& folder) {
    errno = 0;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        return posix_name_limits(std::string_view::npos);   // no limit, or no folder: the create says which
    return posix_name_limits(static_cast<std::size_t>(limit));
}

bool names_one_file(std::string_view name) {
    // The two dot names stand for folders, a slash would lead into another folder, and a NUL would
    // cut the name short once it is passed on as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::filesystem::path staged_file_name(const std::filesystem::path&) {
    return "download";
}

Result<std::filesystem::path> create_unique_folder(const std::filesystem::path& folder, std::string_view prefix) {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and path holds the
    // real name afterwards. The folder is made with mode 0700.
    std::string path = (folder / (std::string(prefix) + "XXXXXX")).native();
    if (::mkdtemp(path.data()) == nullptr)
        return Error{"cannot create a staging folder in " + shown_path(folder) + ": " + errno_text(errno)};
    return std::filesystem::path(path);
}

Result<HeldFile> create_held_file(const std::filesystem::path& path) {
    // O_EXCL fails on any existing name, a symbolic link included, so the file is new. O_CLOEXEC
    // keeps the descriptor out of programs started by exec, where the lock could outlast this
    // process.
    HeldFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.is_open() || ::flock(fd_of(file), LOCK_EX | LOCK_NB) != 0)
        return Error{"cannot create " + shown_path(path) + ": " + errno_text(errno)};
    return file;
}

// Tells a leftover file from one in use: create_held_file locks its file, so a lock that can be
// taken here means that holder is gone. The returned file carries the new lock, which turns a
// second caller away.
std::optional<HeldFile> take_unheld_file(const std::filesystem::path& path) noexcept {
    HeldFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat status {};
    // fstat looks at the descriptor, not the path, so the file checked is the file locked and
    // returned.
    if (!file.is_open() || ::fstat(fd_of(file), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    if (::flock(fd_of(file), LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;   // its owner is alive
    return file;
}

bool write_all(const HeldFile& file, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked: of 10 it may take 4, and the loop goes on with
        // the other 6. Bytes written before a failure stay in the file.
        const ssize_t written = ::write(fd_of(file), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::string> read_at_most(const HeldFile& file, std::size_t most) {
    // One byte beyond the limit tells a full file from one too long: with most at 5, a 6-byte file
    // fills the buffer and is refused, while a 5-byte file is returned whole.
    std::string text(most + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t got = ::pread(fd_of(file), text.data() + size, text.size() - size, static_cast<off_t>(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    if (size > most)
        return std::nullopt;
    text.resize(size);
    return text;
}

Status rename_held_file(const HeldFile&, const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Error{"cannot rename " + shown_path(from) + ": " + errno_text(errno)};
    return {};
}

// The name goes while the lock is still held, so take_unheld_file cannot pick the file up between
// the two steps.
void remove_held_file(HeldFile& file, const std::filesystem::path& path) noexcept {
    // An open file can be unlinked; its lock goes with the descriptor.
    ::unlink(path.c_str());
    file.close();
}

Result<std::optional<FileIdentity>> create_new_empty_file(const std::filesystem::path& path) {
    HeldFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.is_open()) {
        // A taken name comes back as success with an empty optional, which keeps it apart from
        // real errors.
        if (errno == EEXIST)
            return std::optional<FileIdentity>();
        return Error{"cannot create " + shown_path(path) + ": " + errno_text(errno)};
    }
    struct stat status {};
    if (::fstat(fd_of(file), &status) != 0) {
        // Saved first, since unlink may overwrite errno.
        const int error = errno;
        ::unlink(path.c_str());   // our empty file, created a moment ago
        return Error{"cannot read back " + shown_path(path) + ": " + errno_text(error)};
    }
    return std::optional<FileIdentity>(
        FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)});
}

// rename replaces an existing file in one step, so the name is not missing in between. Across two
// file systems it fails with EXDEV.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Error{"cannot move the download to " + shown_path(to) + ": " + errno_text(errno)};
    return {};
}

void remove_if_same_empty_file(const std::filesystem::path& path, FileIdentity identity) noexcept {
    struct stat status {};
    // Other content, a replacement file or a symbolic link, which lstat does not follow, is left
    // alone.
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0 &&
        FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)} == identity)
        ::unlink(path.c_str());
}

std::chrono::milliseconds move_retry_span() noexcept {
    return std::chrono::milliseconds(0);
}

void unhide_folder(const std::filesystem::path&) noexcept {}

bool is_plain_folder(const std::filesystem::path& path) noexcept {
    struct stat status {};
    // A symbolic link to a folder does not count, since lstat looks at the link itself.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}   // namespace shell::files
