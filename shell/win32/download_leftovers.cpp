// One list for the whole program: a window's downloads end with its web view,
// but their files may be let go only after it, and the last chance is when
// the program exits (the engine's own processes end by then).

#include "download_leftovers.hpp"

#include "loop_timers.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace shell::win32 {
namespace {

using namespace std::chrono_literals;

constexpr auto retry_interval = 200ms;
// Past this the engine is not letting go; the folder stays, with its mark,
// for the next start to sweep.
constexpr ULONGLONG give_up_after_ms = 30'000;
constexpr ULONGLONG wait_at_exit_ms = 2'000;

// Removes what it can of a download's files; true once all are gone. The
// engine's files go first, while the mark is still held (it cannot be
// removed then); only when nothing but the mark is left does the common
// rule let go of it and remove the folder.
bool discard(DownloadFiles& files) noexcept {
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

class Leftovers {
  public:
    Leftovers() = default;
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;

    // The program is ending and its loop has stopped: a last short wait, on
    // nothing the student can see, for the engine's processes to let go.
    ~Leftovers() {
        const ULONGLONG give_up = GetTickCount64() + wait_at_exit_ms;
        while (true) {
            sweep(true);
            if (pending_.empty() || GetTickCount64() >= give_up)
                break;
            Sleep(100);
        }
    }

    void add(DownloadFiles files) noexcept {
        if (discard(files))
            return;
        try {
            pending_.push_back({std::move(files), GetTickCount64() + give_up_after_ms});
        } catch (...) {
            return;   // out of memory for the list: its mark is let go, and the next start sweeps it
        }
        schedule();
    }

  private:
    struct Pending {
        DownloadFiles files;
        ULONGLONG give_up;
    };

    void sweep(bool last_chance) noexcept {
        const ULONGLONG now = GetTickCount64();
        std::erase_if(pending_, [&](Pending& pending) {
            return discard(pending.files) || (!last_chance && now >= pending.give_up);
        });
    }

    void schedule() noexcept {
        if (timer_ != 0 || pending_.empty())
            return;
        timer_ = timers_.after(retry_interval, [this] {
            timer_ = 0;
            sweep(false);
            schedule();
        });
    }

    std::vector<Pending> pending_;
    LoopTimers timers_;
    UINT_PTR timer_ = 0;
};

Leftovers& leftovers() {
    static Leftovers list;
    return list;
}

}   // namespace

void discard_when_released(DownloadFiles files) noexcept {
    leftovers().add(std::move(files));
}

}   // namespace shell::win32
