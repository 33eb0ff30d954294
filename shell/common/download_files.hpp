#pragma once
// A download's files on disk, the same on every platform. The final name is
// reserved before the first byte arrives, by creating it empty and
// exclusively, so no existing file is ever replaced and two downloads never
// share a name; a name too long for the folder is shortened first. The engine
// writes into a private staging folder next to it, under a short name of our
// own, so its staging suffix never pushes a name over the folder's limit.
// Completing moves the staged file over the reservation and removes the
// staging folder; whether the body is whole is the caller's question, asked
// before.
//
// Each staging folder carries a mark that names the reservation and is held
// by the owning process for as long as the download lives. A process that is
// gone holds nothing, so a later start can tell what a dead run left behind
// from what a running one is still writing, and from anything of the user's.

#include "download_file_system.hpp"

#include "shell/result.hpp"

#include <filesystem>

namespace shell {

struct DownloadFiles {
    std::filesystem::path final_path;    // an empty file of ours until the download is moved over it
    std::filesystem::path staging_dir;   // created for this download alone, in the same folder
    files::HeldFile owner_mark;          // the held mark inside staging_dir
    files::FileIdentity reserved;        // the empty file's, so only that file is ever removed

    // Where the engine is to write the body.
    std::filesystem::path staging_file() const;
};

// Reserves `wanted`, or the first free numbered variant of it, shortened
// where the folder's limits require (on Windows also made a name Windows
// keeps as it is), and creates the marked staging folder beside it.
Result<DownloadFiles> reserve_download_files(const std::filesystem::path& wanted);

// Replaces the reservation with the staged file and removes the staging
// folder. Checks only that the staged file can be moved there.
Status move_into_place(DownloadFiles& files);

// Removes the staging folder with whatever the engine left in it, and the
// reservation while it is still the empty file we created.
void discard_download_files(DownloadFiles& files) noexcept;

// Takes the mark away while its owner still holds it: from then on the
// folder holds a whole body, and were the run to end before the body takes
// its name, no later start may take the folder for a dead run's leftovers.
void unmark_staging_dir(DownloadFiles& files) noexcept;

// Leaves a whole body that could not be moved over the reservation where it
// is, for good: the mark goes, so that no later start takes the folder for
// a dead run's leftovers, and the reservation goes while it is still the
// empty file we created. The folder and the body are the student's now.
void keep_staged_body(DownloadFiles& files) noexcept;

// A whole body, at `body` in the staging folder, whose move over the
// reservation failed: it is never deleted. While it is still a file there it
// is kept where it is (keep_staged_body) and the answer is true: the notice
// names `body`. False when it is gone already (a scanner's quarantine); the
// files are then as they were, for the caller to discard.
bool keep_whole_body(DownloadFiles& files, const std::filesystem::path& body) noexcept;

// Removes from `folder` what downloads of processes that are gone left there:
// each marked staging folder whose mark nobody holds, and the reservation its
// mark names while that is still the same empty file. Unmarked folders, held
// ones and any file that is not exactly our empty reservation stay. Returns
// how many staging folders were removed.
int remove_abandoned_downloads(const std::filesystem::path& folder) noexcept;

// The mark's text, and what it names. Exposed for the tests.
struct OwnerMark {
    files::FileIdentity reserved;
    std::string name;   // the reservation's name in the same folder, UTF-8
};
std::string owner_mark_text(const OwnerMark& mark);
std::optional<OwnerMark> parse_owner_mark(std::string_view text);

}   // namespace shell
