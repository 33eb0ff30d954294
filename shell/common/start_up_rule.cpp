/*
 * Decides whether a failed engine start is tried again, and after what wait, and builds the dialog
 * text for a failure. Both functions work from their arguments and keep no state, so the caller
 * counts the failed attempts and passes the count in.
 */
#include "start_up_rule.hpp"

#include "arabic_texts.hpp"

#include <iterator>

namespace shell {

std::optional<std::chrono::milliseconds> start_up_retry_wait(StartUpFailure failure, std::size_t failed) noexcept {
    if (failure != StartUpFailure::FolderInUse && failure != StartUpFailure::EngineFailed)
        return std::nullopt;
    // The count starts at 1: 1 gives 250 ms, 4 gives the last 2000 ms, and 5 gives up. Zero is
    // refused because failed - 1 would wrap round to a huge index.
    if (failed == 0 || failed > std::size(start_up_waits))
        return std::nullopt;
    return start_up_waits[failed - 1];
}

std::string start_up_failure_text(StartUpFailure failure) {
    std::string_view advice;
    bool with_link = false;
    switch (failure) {
    case StartUpFailure::FolderInUse: advice = texts::start_up_failure_folder_in_use; break;
    case StartUpFailure::DiskFull: advice = texts::start_up_failure_disk_full; break;
    case StartUpFailure::RuntimeUninstalled:
        advice = texts::start_up_failure_runtime_uninstalled;
        with_link = true;
        break;
    case StartUpFailure::FolderDenied: advice = texts::start_up_failure_folder_denied; break;
    case StartUpFailure::EngineFailed:
        advice = texts::start_up_failure_engine_failed;
        with_link = true;
        break;
    }
    std::string text = std::string(texts::start_up_failure_intro) + "\n\n" + std::string(advice);
    if (with_link) {
        // The address reads left to right, whole, inside the Arabic text.
        text.append("\n").append(texts::left_to_right_isolate).append(texts::start_up_failure_runtime_link);
        text.append(texts::pop_directional_isolate);
    }
    return text;
}

}   // namespace shell
