#pragma once
// A download's files on disk. The final name is reserved before the first
// byte arrives, by creating it empty and exclusively, so no existing file is
// ever replaced and two downloads never share a name; a name too long for the
// folder is shortened first. The engine writes into a private staging folder
// next to it, under a short name of our own, so its staging suffix never
// pushes a name over the folder's limit. Completing moves the staged file
// over the reservation and removes the staging folder; whether the body is
// whole is the caller's question, asked before.
//
// Each staging folder carries a mark that names the reservation and is locked
// by the owning process for as long as the download lives. A process that is
// gone holds no lock, so a later start can tell what a dead run left behind
// from what a running one is still writing, and from anything of the user's.

#include "shell/result.hpp"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace shell::gtk {

// A file descriptor closed by its owner.
class FileDescriptor {
  public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const noexcept { return fd_; }
    int release() noexcept;
    void reset() noexcept;

  private:
    int fd_ = -1;
};

struct DownloadFiles {
    std::filesystem::path final_path;    // an empty file of ours until the download is moved over it
    std::filesystem::path staging_dir;   // created for this download alone, in the same folder
    FileDescriptor owner_mark;           // the locked mark inside staging_dir
    dev_t reserved_device = 0;           // identity of the empty file, so only that file is ever removed
    ino_t reserved_inode = 0;

    std::filesystem::path staging_file() const;
};

// Reserves `wanted`, or the first free numbered variant of it, shortened
// where the folder's name limit requires, and creates the marked staging
// folder beside it.
Result<DownloadFiles> reserve_download_files(const std::filesystem::path& wanted);

// Replaces the reservation with the staged file and removes the staging
// folder. Checks only that the staged file can be moved there.
Status move_into_place(DownloadFiles& files);

// Removes the staging folder with whatever the engine left in it, and the
// reservation while it is still the empty file we created.
void discard_download_files(DownloadFiles& files) noexcept;

// Removes from `folder` what downloads of processes that are gone left there:
// each marked staging folder whose lock nobody holds, and the reservation its
// mark names while that is still the same empty file. Unmarked folders,
// locked ones and any file that is not exactly our empty reservation stay.
// Returns how many staging folders were removed.
int remove_abandoned_downloads(const std::filesystem::path& folder) noexcept;

}   // namespace shell::gtk
