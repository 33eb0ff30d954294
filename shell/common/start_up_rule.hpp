#pragma once
// Why the web engine could not start, what the window does about it (try
// again after a wait, or give up), and what it then tells the student. The
// backend turns its engine's answer into a `StartUpFailure`; the decision
// and the words are the same whichever engine answered.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace shell {

enum class StartUpFailure {
    // The profile folder is held by a browser process this window cannot
    // join: another window's, made with other settings, or one that is
    // still ending (a quick relaunch, a window killed a moment ago).
    FolderInUse,
    // The engine keeps too many old versions of itself to make room for
    // another.
    DiskFull,
    // The engine's version in use was uninstalled.
    RuntimeUninstalled,
    // The profile folder could not be made or opened.
    FolderDenied,
    // The engine did not start, or failed in a way it does not explain.
    EngineFailed,
};

// The waits before each new attempt to make the engine. A browser process
// that is ending lets its folder go within about a second of its window;
// the last wait leaves it two more. In all, a failure that does not pass
// reaches the student in under four seconds.
inline constexpr std::chrono::milliseconds start_up_waits[] = {
    std::chrono::milliseconds(250), std::chrono::milliseconds(500), std::chrono::milliseconds(1000),
    std::chrono::milliseconds(2000)};

// How long a web view made again after its browser process ended waits for
// that process to let the profile folder go, when the engine does not say
// so by then (an engine too old to say it at all does not wait). The
// attempts above still follow when the folder is held longer.
inline constexpr std::chrono::milliseconds browser_release_wait = std::chrono::seconds(3);

// The wait before trying again after `failure`, when `failed` attempts in a
// row failed so far (1 after the first); none when the window gives up.
// Only what may pass by itself is tried again: a folder held by an ending
// browser process, an engine that did not start.
std::optional<std::chrono::milliseconds> start_up_retry_wait(StartUpFailure failure, std::size_t failed) noexcept;

// The dialog's text for `failure`: what could not start, then what the
// student can do, in Arabic.
std::string start_up_failure_text(StartUpFailure failure);

}   // namespace shell
