#include "download_sweep.hpp"

#include "common/download_files.hpp"
#include "known_folders.hpp"
#include "loop_timers.hpp"

#include <chrono>
#include <filesystem>
#include <set>

namespace shell::win32 {

void sweep_abandoned_downloads_soon() noexcept {
    try {
        std::optional<std::filesystem::path> folder = downloads_folder();
        static std::set<std::filesystem::path> swept;
        if (!folder || !swept.insert(*folder).second)
            return;
        // Windows hands a thread its timers' messages only when nothing else
        // waits in its queue: the window's own work comes first.
        static LoopTimers timers;
        timers.after(std::chrono::milliseconds(0),
                     [folder = *std::move(folder)] { remove_abandoned_downloads(folder); });
    } catch (...) {
        // Out of memory: this start sweeps nothing, and the next one tries.
    }
}

}   // namespace shell::win32
