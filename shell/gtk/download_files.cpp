// Reserving, staging, completing and discarding a download's files, and
// removing what a dead run left. Plain POSIX calls: each step must be atomic
// on the file system, which is what O_EXCL, mkdtemp, rename and flock give.

#include "download_files.hpp"

#include "download_names.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell::gtk {
namespace {

// Far more than any folder holds of one name; past it something else is wrong.
constexpr int highest_number = 9999;

// Hidden, and unique by construction: nothing of anyone else is inside, so
// whatever the engine does to its files there touches only its own.
constexpr std::string_view staging_prefix = ".sorvel-download-";
constexpr std::string_view staging_template = ".sorvel-download-XXXXXX";
// The engine adds its own suffix to this while it writes; a short fixed name
// keeps that within any folder's limit, whatever the final name's length.
constexpr const char* staging_name = "download";
// The mark is written under a name the clean-up ignores and only then renamed
// to its own, so it is never seen unlocked while its owner lives.
constexpr const char* mark_name = ".owner";
constexpr const char* new_mark_name = ".owner-new";
constexpr std::string_view mark_magic = "sorvel download staging 1\n";
// A mark holds two numbers and one file name; anything longer is not ours.
constexpr std::size_t longest_mark = 4096 + 64;

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

// The folder's own limit on the bytes of one name; none when it has none.
std::size_t name_limit(const std::filesystem::path& folder) {
    errno = 0;
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        return std::string_view::npos;   // no limit, or no folder: the create below says which
    return static_cast<std::size_t>(limit);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string mark_text(const struct stat& reserved, std::string_view name) {
    return std::string(mark_magic) + std::to_string(reserved.st_dev) + " " + std::to_string(reserved.st_ino) + "\n" +
           std::string(name);
}

struct Mark {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

std::optional<Mark> parse_mark(std::string_view text) {
    if (!text.starts_with(mark_magic))
        return std::nullopt;
    text.remove_prefix(mark_magic.size());
    std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos)
        return std::nullopt;
    unsigned long long device = 0, inode = 0;
    char tail = 0;
    std::string numbers(text.substr(0, line_end));
    if (std::sscanf(numbers.c_str(), "%llu %llu%c", &device, &inode, &tail) != 2)
        return std::nullopt;
    Mark mark{static_cast<dev_t>(device), static_cast<ino_t>(inode), std::string(text.substr(line_end + 1))};
    if (mark.name.empty() || mark.name == "." || mark.name == ".." || mark.name.find('/') != std::string::npos)
        return std::nullopt;
    return mark;
}

std::optional<std::string> read_mark(int fd) {
    std::string text(longest_mark + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        ssize_t got = ::pread(fd, text.data() + size, text.size() - size, static_cast<off_t>(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    if (size > longest_mark)
        return std::nullopt;
    text.resize(size);
    return text;
}

// Removes `path` only while it is the very empty regular file we created.
void remove_if_our_empty_file(const std::filesystem::path& path, dev_t device, ino_t inode) noexcept {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0 &&
        status.st_dev == device && status.st_ino == inode)
        ::unlink(path.c_str());
}

void remove_staging_dir(const std::filesystem::path& staging_dir) noexcept {
    // Dropped: a staging folder that will not go costs a hidden empty folder,
    // and its mark is gone or unlocked, so a later start tries again.
    std::error_code ignored;
    std::filesystem::remove_all(staging_dir, ignored);
}

}   // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() noexcept {
    return std::exchange(fd_, -1);
}

void FileDescriptor::reset() noexcept {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

std::filesystem::path DownloadFiles::staging_file() const {
    return staging_dir / staging_name;
}

Result<DownloadFiles> reserve_download_files(const std::filesystem::path& wanted) {
    const std::filesystem::path folder = wanted.parent_path();
    const std::string name = wanted.filename().native();
    DownloadFiles files;

    std::string staging = (folder / std::string(staging_template)).native();
    if (::mkdtemp(staging.data()) == nullptr)
        return Error{"cannot create a staging folder in " + folder.native() + ": " + errno_text(errno)};
    files.staging_dir = staging;
    auto fail = [&files](std::string description) {
        discard_download_files(files);
        return Error{std::move(description)};
    };

    // Locked from the moment it exists: the lock, not the file, says that
    // this process still owns the folder.
    const std::filesystem::path new_mark = files.staging_dir / new_mark_name;
    files.owner_mark =
        FileDescriptor(::open(new_mark.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (files.owner_mark.get() < 0 || ::flock(files.owner_mark.get(), LOCK_EX | LOCK_NB) != 0)
        return fail("cannot mark the staging folder " + files.staging_dir.native() + ": " + errno_text(errno));

    const std::size_t limit = name_limit(folder);
    struct stat reserved {};
    for (int number = 0;; ++number) {
        if (number > highest_number)
            return fail("no free name for " + wanted.native());
        std::string candidate_name = fitted_name(name, number, limit);
        if (candidate_name.empty())
            return fail("no name for " + wanted.native() + " fits in " + folder.native());
        std::filesystem::path candidate = folder / candidate_name;
        FileDescriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() >= 0) {
            if (::fstat(fd.get(), &reserved) != 0) {
                int error = errno;
                ::unlink(candidate.c_str());   // our empty file, created a moment ago
                return fail("cannot read back " + candidate.native() + ": " + errno_text(error));
            }
            files.final_path = std::move(candidate);
            files.reserved_device = reserved.st_dev;
            files.reserved_inode = reserved.st_ino;
            break;
        }
        if (errno != EEXIST)
            return fail("cannot create " + candidate.native() + ": " + errno_text(errno));
    }

    if (!write_all(files.owner_mark.get(), mark_text(reserved, files.final_path.filename().native())) ||
        ::rename(new_mark.c_str(), (files.staging_dir / mark_name).c_str()) != 0)
        return fail("cannot mark the staging folder " + files.staging_dir.native() + ": " + errno_text(errno));
    return files;
}

Status move_into_place(DownloadFiles& files) {
    // The reservation is ours; replacing it is the point of having made it.
    if (::rename(files.staging_file().c_str(), files.final_path.c_str()) != 0)
        return Error{"cannot move the download to " + files.final_path.native() + ": " + errno_text(errno)};
    remove_staging_dir(files.staging_dir);
    files.owner_mark.reset();
    return {};
}

void discard_download_files(DownloadFiles& files) noexcept {
    if (!files.staging_dir.empty())
        remove_staging_dir(files.staging_dir);
    // Only the empty file we created goes; anything written there since is
    // somebody's data.
    if (!files.final_path.empty())
        remove_if_our_empty_file(files.final_path, files.reserved_device, files.reserved_inode);
    files.owner_mark.reset();
}

int remove_abandoned_downloads(const std::filesystem::path& folder) noexcept {
    int removed = 0;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return 0;   // no folder, nothing left in it
    try {
        while (const dirent* entry = ::readdir(listing)) {
            std::string_view entry_name = entry->d_name;
            if (!entry_name.starts_with(staging_prefix) || entry_name.size() != staging_template.size())
                continue;
            const std::filesystem::path staging_dir = folder / std::string(entry_name);
            struct stat status {};
            if (::lstat(staging_dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                continue;
            FileDescriptor mark_fd(::open((staging_dir / mark_name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (mark_fd.get() < 0 || ::fstat(mark_fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
                continue;   // not marked, or not yet: not provably ours
            if (::flock(mark_fd.get(), LOCK_EX | LOCK_NB) != 0)
                continue;   // its owner is alive
            std::optional<std::string> text = read_mark(mark_fd.get());
            std::optional<Mark> mark = text ? parse_mark(*text) : std::nullopt;
            if (!mark)
                continue;
            remove_if_our_empty_file(folder / mark->name, mark->device, mark->inode);
            remove_staging_dir(staging_dir);
            ++removed;
        }
    } catch (...) {
        // Only memory can run out here; what is left stays for the next start.
    }
    ::closedir(listing);
    return removed;
}

}   // namespace shell::gtk
