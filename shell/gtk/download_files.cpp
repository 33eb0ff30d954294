// Reserving, staging, completing and discarding a download's files. Plain
// POSIX calls: each step must be atomic on the file system, which is what
// O_EXCL, mkdtemp and rename give.

#include "download_files.hpp"

#include <algorithm>
#include <array>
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

// Compressed archives keep their two-part extension together, as browsers do:
// "archive.tar.gz" becomes "archive (1).tar.gz", not "archive.tar (1).gz".
constexpr std::array compression_extensions{"gz", "bz", "bz2", "xz", "z", "lz", "lzma", "lzo", "zst"};

bool is_compression_extension(std::string_view extension) {
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return std::find(compression_extensions.begin(), compression_extensions.end(), lower) !=
           compression_extensions.end();
}

// Where the extension starts, or npos. A leading dot names a hidden file, it
// does not start an extension (".bashrc" has none).
std::size_t extension_start(std::string_view name) {
    std::size_t last = name.rfind('.');
    if (last == std::string_view::npos || last == 0)
        return std::string_view::npos;
    if (is_compression_extension(name.substr(last + 1))) {
        std::size_t before = name.rfind('.', last - 1);
        if (before != std::string_view::npos && before != 0 && last - before - 1 >= 1 && last - before - 1 <= 4)
            return before;
    }
    return last;
}

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

}   // namespace

std::string numbered_name(std::string_view name, int number) {
    std::size_t split = std::min(extension_start(name), name.size());
    return std::string(name.substr(0, split)) + " (" + std::to_string(number) + ")" + std::string(name.substr(split));
}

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
