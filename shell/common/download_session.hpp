#pragma once
// The downloads of one web view, from request to end, decided once for both
// engines. A backend only turns its engine's download events into calls of
// this session and the session's answers into calls of its engine:
//
//   a request       -> where the engine is to write (a staging file of a
//                      reserved name), or a refusal
//   an interruption -> a resume later, or the end
//   a completion    -> the body moved over its name, kept where it is, or
//                      a failure
//
// and the program's handler hears of each download's request and of its end,
// exactly once. The engine alone would put a download under a name that may
// exist already or be too long for the folder, and leave its partial files
// behind; here every download gets a name of its own that fits
// (download_files.hpp), and a whole body is never deleted.

#include "common/download_files.hpp"
#include "common/download_leftovers.hpp"
#include "common/download_timers.hpp"

#include "shell/window.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace shell {

using DownloadId = std::uint64_t;

// What the session asks of the engine about one of its downloads.
class DownloadEngine {
  public:
    virtual ~DownloadEngine() = default;
    // Resumes an interrupted download; false when the engine refuses.
    virtual bool resume(DownloadId id) noexcept = 0;
    // Whether it is still interrupted: the engine may have gone on by itself.
    virtual bool is_interrupted(DownloadId id) noexcept = 0;
    // Stops it for good; nothing the engine says of it afterwards matters.
    virtual void stop(DownloadId id) noexcept = 0;
    // The session is done with it: nothing more is asked or heard of it.
    virtual void forget(DownloadId id) noexcept = 0;
};

// Why the engine interrupted a download, in the session's terms.
enum class InterruptCause {
    network,              // cut, timed out, the server gone away
    passing_file_error,   // the file in use, short of handles or memory for a moment
    engine_may_restart,   // the engine may restart it from byte 0 by itself, and may not
    lasting,              // a cancel, a crash, a lasting file or server error, anything unknown
};

struct DownloadInterruption {
    InterruptCause cause = InterruptCause::lasting;
    bool can_resume = false;      // the engine says it could resume it
    std::int64_t received = -1;   // bytes written so far; -1 when the engine cannot say
};

// A body the engine says it completed.
struct DownloadCompletion {
    // Where the engine says it wrote it; empty for the staging file.
    std::filesystem::path written;
    // For an engine that only counts what it received: the length the
    // server announced (0: none), what arrived, and how the body was sent.
    // None where the engine itself vouches for a whole body.
    struct Lengths {
        std::uint64_t announced = 0;
        std::uint64_t received = 0;
        std::optional<std::string_view> content_encoding;   // read during the call only
    };
    std::optional<Lengths> lengths;
};

struct DownloadSteering {
    DownloadId id = 0;
    std::filesystem::path staging_file;   // where the engine is to write
};
struct DownloadRefused {
    bool told = false;   // true: the handler heard of it as a failure already
};
using DownloadAnswer = std::variant<DownloadSteering, DownloadRefused>;

class DownloadSession {
  public:
    struct Parts {
        DownloadNoticeHandler handler;
        Webview& page;   // where the handler's toasts go
        DownloadEngine& engine;
        DownloadTimers& timers;                // this window's loop; outlives the session
        DownloadLeftovers& leftovers;          // the program's
        std::filesystem::path engine_folder;   // where the engine itself would save
    };

    // Sweeps the engine's folder of a dead run's leftovers soon (once a run).
    explicit DownloadSession(Parts parts);
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;
    ~DownloadSession();

    // A download the engine proposes to save under `proposed` (its name, or
    // a path whose last component is one). Only that name counts; the
    // handler puts it where it goes, else it goes into the engine's folder.
    DownloadAnswer request(std::string url, const std::filesystem::path& proposed) noexcept;
    // Ended before it was asked about (refused as a drive-by download, or
    // failed before the engine asked where to write it): a failure.
    void ended_before_request(std::string_view url) noexcept;
    // The engine could not be steered to the staging file: a failure.
    void could_not_steer(DownloadId id) noexcept;

    // Started, or resumed: progress counts from `received` (-1: unknown).
    void in_progress(DownloadId id, std::int64_t received) noexcept;
    void interrupted(DownloadId id, const DownloadInterruption& interruption) noexcept;
    void completed(DownloadId id, const DownloadCompletion& completion) noexcept;

    // Ends every download, while the engine still takes calls: one still
    // running or waiting to resume is stopped and ends as a failure, its
    // files removed once the engine lets them go; a whole body still
    // waiting for its name gets a last try and otherwise stays where it is.
    // `tell_page` false: the page is gone, and the handler hears nothing.
    void end_all(bool tell_page) noexcept;

  private:
    struct Download;
    using Running = std::list<Download>;

    Running::iterator find(DownloadId id) noexcept;
    bool ask(const DownloadEvent& event) noexcept;
    void resume_later(Running::iterator download, bool engine_may_restart) noexcept;
    void resume(DownloadId id) noexcept;
    void try_moving(DownloadId id) noexcept;
    bool move_into_place(Download& download) noexcept;

    Download take(Running::iterator download) noexcept;
    void fail(Running::iterator download, bool stop_engine) noexcept;
    void keep(Running::iterator download) noexcept;
    void saved(Running::iterator download, bool kept_elsewhere) noexcept;

    Parts parts_;
    Running running_;
    DownloadId last_id_ = 0;
    bool tell_page_ = true;
};

}   // namespace shell
