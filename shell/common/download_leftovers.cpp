// Removing a download's files once nothing holds them, and sweeping a dead
// run's leftovers, from the loop.

#include "common/download_leftovers.hpp"

#include <system_error>
#include <thread>
#include <utility>

namespace shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto retry_interval = 200ms;
// Past this the engine is not letting go; the folder stays, with its mark,
// for the next start to sweep.
constexpr auto give_up_after = 30s;
constexpr auto wait_at_exit = 2s;
constexpr auto exit_retry_interval = 100ms;

// Removes what it can of a download's files; true once all are gone. The
// engine's files go first, while the mark is still held (it cannot be
// removed then on every platform); only when nothing but the mark is left
// does the common rule let go of it and remove the folder.
bool discard_now(DownloadFiles& files) noexcept {
    // The empty reservation goes at once: the student sees no name that
    // will never be filled. Only that very file goes, so the mark may go on
    // naming it.
    if (!files.final_path.empty())
        files::remove_if_same_empty_file(files.final_path, files.reserved);
    try {
        std::error_code error;
        std::size_t left = 0;
        for (std::filesystem::directory_iterator entry(files.staging_dir, error), end; !error && entry != end;
             entry.increment(error)) {
            std::error_code held;
            if (std::filesystem::remove_all(entry->path(), held) == static_cast<std::uintmax_t>(-1) || held)
                ++left;
        }
        if (left > 1 || (left == 1 && !files.owner_mark.is_open()))
            return false;
        discard_download_files(files);
        return !std::filesystem::exists(files.staging_dir, error) && !error;
    } catch (...) {
        return false;   // out of memory for a path: tried again later
    }
}

}   // namespace

DownloadLeftovers::~DownloadLeftovers() {
    timers_.cancel(std::exchange(timer_, 0));
    const Clock::time_point give_up = Clock::now() + wait_at_exit;
    while (true) {
        sweep(true);
        if (pending_.empty() || Clock::now() >= give_up)
            break;
        std::this_thread::sleep_for(exit_retry_interval);
    }
}

void DownloadLeftovers::discard(DownloadFiles files) noexcept {
    if (discard_now(files))
        return;
    try {
        pending_.push_back({std::move(files), Clock::now() + give_up_after});
    } catch (...) {
        return;   // out of memory for the list: its mark is let go, and the next start sweeps it
    }
    schedule();
}

void DownloadLeftovers::sweep(bool last_chance) noexcept {
    const Clock::time_point now = Clock::now();
    std::erase_if(pending_, [&](Pending& pending) {
        return discard_now(pending.files) || (!last_chance && now >= pending.give_up);
    });
}

void DownloadLeftovers::schedule() noexcept {
    if (timer_ != 0 || pending_.empty())
        return;
    timer_ = timers_.after(retry_interval, [this] {
        timer_ = 0;
        sweep(false);
        schedule();
    });
}

void DownloadLeftovers::sweep_soon(const std::filesystem::path& folder) noexcept {
    try {
        if (folder.empty() || !swept_.insert(folder).second)
            return;
        // A timer's task comes when the loop has nothing more urgent: the
        // window's own work comes first.
        timers_.after(0ms, [folder] { remove_abandoned_downloads(folder); });
    } catch (...) {
        // Out of memory: this start sweeps nothing, and the next one tries.
    }
}

}   // namespace shell
