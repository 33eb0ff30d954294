// Reserving, staging, completing and discarding a download's files. Plain
// POSIX calls: each step must be atomic on the file system, which is what
// O_EXCL, mkdtemp and rename give.

#include "download_files.hpp"

#include "numbered_name.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell::gtk {
namespace {

// Far more than any folder holds of one name; past it something else is wrong.
constexpr int highest_number = 9999;

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

}   // namespace

Result<DownloadFiles> reserve_download_files(const std::filesystem::path& wanted) {
    const std::filesystem::path folder = wanted.parent_path();
    const std::string name = wanted.filename().native();
    DownloadFiles files;
    for (int number = 0;; ++number) {
        if (number > highest_number)
            return Error{"no free name for " + wanted.native()};
        std::filesystem::path candidate = number == 0 ? wanted : folder / numbered_name(name, number);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            files.final_path = std::move(candidate);
            break;
        }
        if (errno != EEXIST)
            return Error{"cannot create " + candidate.native() + ": " + errno_text(errno)};
    }

    // Hidden, and unique by construction: nothing of anyone else is inside,
    // so whatever the engine does to its files there touches only its own.
    std::string staging = (folder / ".sorvel-download-XXXXXX").native();
    if (::mkdtemp(staging.data()) == nullptr) {
        int error = errno;
        ::unlink(files.final_path.c_str());   // our empty placeholder, created a moment ago
        return Error{"cannot create a staging folder in " + folder.native() + ": " + errno_text(error)};
    }
    files.staging_dir = staging;
    return files;
}

Status move_into_place(const DownloadFiles& files) {
    // The placeholder is ours; replacing it is the point of having reserved it.
    if (::rename(files.staging_file().c_str(), files.final_path.c_str()) != 0)
        return Error{"cannot move the download to " + files.final_path.native() + ": " + errno_text(errno)};
    std::error_code ignored;   // a leftover empty hidden folder costs nothing
    std::filesystem::remove(files.staging_dir, ignored);
    return {};
}

void discard_download_files(const DownloadFiles& files) noexcept {
    std::error_code ignored;   // nothing more can be done about a file that will not go
    std::filesystem::remove_all(files.staging_dir, ignored);
    // Only the empty file we created goes; anything written there since is
    // somebody's data.
    struct stat status {};
    if (::lstat(files.final_path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        ::unlink(files.final_path.c_str());
}

}   // namespace shell::gtk
