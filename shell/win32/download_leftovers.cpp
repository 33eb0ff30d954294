// One list for the whole program: a window's downloads end with its web view,
// but their files may be let go only after it, and the last chance is when
// the program exits (the engine's own processes end by then).

#include "download_leftovers.hpp"

#include "loop_timers.hpp"

#include <chrono>
#include <utility>
#include <vector>

namespace shell::win32 {
namespace {

using namespace std::chrono_literals;

constexpr auto retry_interval = 200ms;
// Past this the engine is not letting go; the folder stays hidden, for the
// next start to sweep.
constexpr ULONGLONG give_up_after_ms = 30'000;
constexpr ULONGLONG wait_at_exit_ms = 2'000;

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

    void add(const DownloadFiles& files) noexcept {
        if (discard_download_files(files))
            return;
        try {
            pending_.push_back({files, GetTickCount64() + give_up_after_ms});
        } catch (...) {
            return;   // out of memory for the list: left for the next start's sweep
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
        std::erase_if(pending_, [&](const Pending& pending) {
            return discard_download_files(pending.files) || (!last_chance && now >= pending.give_up);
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

void discard_when_released(const DownloadFiles& files) noexcept {
    leftovers().add(files);
}

}   // namespace shell::win32
