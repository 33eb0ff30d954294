#pragma once
// What downloads leave behind, removed where the window's loop can wait for
// it. The files of a download that ended without a whole body: the engine
// may still hold one of them open (a cancel completes in the engine's own
// time), and until then it cannot be deleted everywhere. Each is removed at
// once where it can be, then again from the loop, and for a last short while
// when the program ends; until the engine's files are gone the staging
// folder keeps its held mark, so that what could not be removed is a dead
// run's marked leftover for the next start. And what a run that ended
// without cleaning up (a crash, a kill) left in a Downloads folder, swept
// once a run for each folder, from the loop, so that the window never waits
// for a large folder.
//
// One for the whole program: a window's downloads end with its web view,
// but their files may be let go only after it.

#include "common/download_files.hpp"
#include "common/download_timers.hpp"

#include <chrono>
#include <filesystem>
#include <set>
#include <vector>

namespace shell {

class DownloadLeftovers {
  public:
    explicit DownloadLeftovers(DownloadTimers& timers) noexcept : timers_(timers) {}
    DownloadLeftovers(const DownloadLeftovers&) = delete;
    DownloadLeftovers& operator=(const DownloadLeftovers&) = delete;
    // The loop has stopped: a last short wait for the engine to let go.
    ~DownloadLeftovers();

    void discard(DownloadFiles files) noexcept;
    // Sweeps `folder` of a dead run's leftovers soon, unless this run did.
    void sweep_soon(const std::filesystem::path& folder) noexcept;

  private:
    struct Pending {
        DownloadFiles files;
        std::chrono::steady_clock::time_point give_up;
    };

    void sweep(bool last_chance) noexcept;
    void schedule() noexcept;

    DownloadTimers& timers_;
    std::vector<Pending> pending_;
    DownloadTimers::Id timer_ = 0;
    std::set<std::filesystem::path> swept_;
};

// The program's one list, on the timers of its loop, of type `Timers`, made
// on first use; the timers go after it.
template <class Timers> DownloadLeftovers& program_download_leftovers() {
    static struct {
        Timers timers;
        DownloadLeftovers leftovers{timers};
    } program;
    return program.leftovers;
}

}   // namespace shell
