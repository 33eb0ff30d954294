// One web view's downloads, from request to end. Every rule that decides
// what becomes of a download is here; the backends only tell what their
// engine said and do what the session answers.

#include "common/download_session.hpp"

#include "common/download_rules.hpp"

#include <iterator>
#include <utility>

namespace shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A whole body whose move another program stops (files::move_retry_span)
// is tried again this often while the span lasts.
constexpr auto move_retry_interval = 250ms;

// The program's own resumes of a cut network or a passing file error: a
// few, further apart each time, counted afresh once bytes arrive again. The
// engine leaves these to its download UI, which the student does not have.
constexpr std::chrono::milliseconds resume_waits[] = {1s, 2s, 4s};
constexpr int automatic_resumes = static_cast<int>(std::size(resume_waits));

// How long a restart the engine may make by itself is waited for. When it
// makes one it does so at once; past this it is not coming, and the program
// resumes the download itself (the same restart from byte 0) within the
// same count, or, that count spent, ends it.
constexpr auto engine_restart_wait = 3s;

bool names_a_file(const std::filesystem::path& destination) {
    const std::filesystem::path name = destination.filename();
    return destination.is_absolute() && !name.empty() && name != "." && name != "..";
}

// The engine's name alone: "../x", "/etc/x" and "a/b" cannot leave the
// folder, and "." and ".." leave no name at all.
std::filesystem::path proposed_name(const std::filesystem::path& proposed) {
    std::filesystem::path name = proposed.filename();
    if (name == "." || name == "..")
        return {};
    return name;
}

}   // namespace

struct DownloadSession::Download {
    DownloadId id = 0;
    std::string url;
    DownloadFiles files;
    DownloadTimers::Id timer = 0;   // a resume or a move waiting in the loop
    int resumes_without_progress = 0;
    std::int64_t received_at_resume = -1;
    std::optional<std::filesystem::path> body;   // completed: the file waiting to be moved into place
    Clock::time_point stop_moving_at;
};

DownloadSession::DownloadSession(Parts parts) : parts_(std::move(parts)) {
    parts_.leftovers.sweep_soon(parts_.engine_folder);
}

DownloadSession::~DownloadSession() {
    end_all(true);   // normally done already, while the engine took calls
}

DownloadSession::Running::iterator DownloadSession::find(DownloadId id) noexcept {
    auto download = running_.begin();
    while (download != running_.end() && download->id != id)
        ++download;
    return download;
}

bool DownloadSession::ask(const DownloadEvent& event) noexcept {
    if (!tell_page_ || !parts_.handler)
        return true;
    try {
        return parts_.handler(parts_.page, event);
    } catch (...) {
        // A handler that throws has made no decision; the download goes on
        // as if it had answered yes, since refusing would lose the file.
        return true;
    }
}

DownloadAnswer DownloadSession::request(std::string url, const std::filesystem::path& proposed) noexcept {
    Running::iterator download = running_.end();
    try {
        std::filesystem::path destination = proposed_name(proposed);
        if (!ask(DownloadRequested{url, destination}))
            return DownloadRefused{};   // the handler said no: it hears nothing more
        // Put nowhere by the handler: where the engine itself would save.
        if (destination.is_relative())
            destination = parts_.engine_folder / destination;
        download = running_.insert(running_.end(), Download{.id = ++last_id_, .url = std::move(url)});
        Result<DownloadFiles> files = names_a_file(destination) ? reserve_download_files(destination)
                                                                : Result<DownloadFiles>(Error{"no file name"});
        if (!files) {
            // Nowhere to write: refused before a byte is saved, and told as
            // the failure it is.
            const std::string refused_url = std::move(download->url);
            running_.erase(download);
            ask(DownloadFinished{refused_url, std::nullopt, false});
            return DownloadRefused{.told = true};
        }
        download->files = std::move(files).value();
        return DownloadSteering{download->id, download->files.staging_file()};
    } catch (...) {
        // Out of memory for a path or a list entry: the download cannot be
        // steered and must not go on under the engine's own rules.
        if (download != running_.end()) {
            discard_download_files(download->files);
            running_.erase(download);
        }
        return DownloadRefused{};
    }
}

void DownloadSession::ended_before_request(std::string_view url) noexcept {
    ask(DownloadFinished{url, std::nullopt, false});
}

void DownloadSession::could_not_steer(DownloadId id) noexcept {
    // Without its end notice or its own place, the download cannot be kept
    // whole: it stops here, as a failure.
    if (auto download = find(id); download != running_.end())
        fail(download, true);
}

void DownloadSession::in_progress(DownloadId id, std::int64_t received) noexcept {
    auto download = find(id);
    if (download == running_.end() || download->body)
        return;
    // A resume still waiting is overtaken; progress is counted from here,
    // since a resume may have restarted the body from byte 0.
    parts_.timers.cancel(std::exchange(download->timer, 0));
    if (received >= 0)
        download->received_at_resume = received;
}

void DownloadSession::interrupted(DownloadId id, const DownloadInterruption& interruption) noexcept {
    auto download = find(id);
    if (download == running_.end() || download->body)
        return;
    parts_.timers.cancel(std::exchange(download->timer, 0));
    // An engine that cannot resume it (WebKitGTK never can) has ended it.
    if (!interruption.can_resume) {
        fail(download, false);
        return;
    }
    // Waiting would not mend it; the engine could still resume it, from its
    // own download UI, so it is stopped there.
    if (interruption.cause == InterruptCause::lasting) {
        fail(download, true);
        return;
    }
    // Its staging folder and its name stay reserved for the resumed body.
    const std::int64_t received = interruption.received >= 0 ? interruption.received : download->received_at_resume;
    if (received > download->received_at_resume)
        download->resumes_without_progress = 0;
    download->received_at_resume = received;
    resume_later(download, interruption.cause == InterruptCause::engine_may_restart);
}

void DownloadSession::resume_later(Running::iterator download, bool engine_may_restart) noexcept {
    // The engine is given its wait even when the count is spent: a restart
    // of its own may still come, and only the wait's end is the end.
    if (download->resumes_without_progress >= automatic_resumes && !engine_may_restart) {
        fail(download, true);
        return;
    }
    const auto wait = engine_may_restart ? engine_restart_wait : resume_waits[download->resumes_without_progress];
    const DownloadId id = download->id;
    download->timer = parts_.timers.after(wait, [this, id] { resume(id); });
    if (download->timer == 0)
        fail(download, true);   // no way to wait: as final as an interruption that cannot be resumed
}

void DownloadSession::resume(DownloadId id) noexcept {
    auto download = find(id);
    if (download == running_.end())
        return;
    download->timer = 0;
    if (!parts_.engine.is_interrupted(id))
        return;   // it went on by itself meanwhile
    if (download->resumes_without_progress >= automatic_resumes) {
        fail(download, true);   // the engine's own restart did not come, and ours are spent
        return;
    }
    ++download->resumes_without_progress;
    // Its next state says how it went; a refusal now is the end.
    if (!parts_.engine.resume(id))
        fail(download, true);
}

void DownloadSession::completed(DownloadId id, const DownloadCompletion& completion) noexcept {
    auto download = find(id);
    if (download == running_.end() || download->body)
        return;
    parts_.timers.cancel(std::exchange(download->timer, 0));
    if (const auto& lengths = completion.lengths;
        lengths && !body_complete(lengths->announced, lengths->received, lengths->content_encoding)) {
        fail(download, false);   // cut short, though the engine called it finished
        return;
    }
    try {
        // The file the engine completed: normally the staging file itself.
        std::filesystem::path written = download->files.staging_file();
        if (!completion.written.empty() && completion.written.parent_path() == download->files.staging_dir)
            written = completion.written;
        download->body = std::move(written);
    } catch (...) {
        // Out of memory for a path: nothing was moved, and nothing can be
        // said about where the body is; it stays in its folder all the same.
        keep_staged_body(download->files);
        Download ended = take(download);
        parts_.engine.forget(ended.id);
        ask(DownloadFinished{ended.url, std::nullopt, false});
        return;
    }
    download->stop_moving_at = Clock::now() + files::move_retry_span();
    try_moving(id);
}

bool DownloadSession::move_into_place(Download& download) noexcept {
    // Only the staged file can take the reserved name; a body the engine put
    // elsewhere in the folder stays where it is.
    try {
        return *download.body == download.files.staging_file() && shell::move_into_place(download.files);
    } catch (...) {
        return false;   // out of memory for a path: as a move that failed
    }
}

void DownloadSession::try_moving(DownloadId id) noexcept {
    auto download = find(id);
    if (download == running_.end() || !download->body)
        return;
    download->timer = 0;
    // Dropped: why the move failed. The notice says where the body is
    // instead, and that is what the student needs.
    if (move_into_place(*download)) {
        saved(download, false);
        return;
    }
    // Meanwhile the folder holds a whole body: should the program end before
    // it moves, a later start must leave it where it is.
    unmark_staging_dir(download->files);
    if (Clock::now() < download->stop_moving_at) {
        download->timer = parts_.timers.after(move_retry_interval, [this, id] { try_moving(id); });
        if (download->timer != 0)
            return;
    }
    keep(download);
}

DownloadSession::Download DownloadSession::take(Running::iterator download) noexcept {
    // Taken out of the list first: whatever the engine or the handler does
    // from here on, this download ends once.
    Download ended = std::move(*download);
    running_.erase(download);
    parts_.timers.cancel(std::exchange(ended.timer, 0));
    return ended;
}

void DownloadSession::fail(Running::iterator download, bool stop_engine) noexcept {
    Download ended = take(download);
    // Stopped once its end can no longer be told twice, so that nothing
    // writes behind the failure told; its partial file goes with the folder.
    if (stop_engine)
        parts_.engine.stop(ended.id);
    parts_.engine.forget(ended.id);
    parts_.leftovers.discard(std::move(ended.files));
    ask(DownloadFinished{ended.url, std::nullopt, false});
}

void DownloadSession::keep(Running::iterator download) noexcept {
    // A whole body is never deleted: where it cannot take its name, it stays
    // where it is, and the notice says where.
    if (!keep_whole_body(download->files, *download->body)) {
        fail(download, false);   // it is gone already (a scanner's quarantine): only the folder is left
        return;
    }
    files::unhide_folder(download->files.staging_dir);
    saved(download, true);
}

void DownloadSession::saved(Running::iterator download, bool kept_elsewhere) noexcept {
    Download ended = take(download);
    parts_.engine.forget(ended.id);
    std::optional<std::filesystem::path> where;
    try {
        where = kept_elsewhere ? std::move(*ended.body) : std::move(ended.files.final_path);
    } catch (...) {
        // Out of memory for the path: the notice goes without it.
    }
    ask(DownloadFinished{ended.url, std::move(where), true, kept_elsewhere});
}

void DownloadSession::end_all(bool tell_page) noexcept {
    tell_page_ = tell_page;
    while (!running_.empty()) {
        auto download = running_.begin();
        parts_.timers.cancel(std::exchange(download->timer, 0));
        if (download->body) {
            // A whole body: one last try, and otherwise it stays.
            if (move_into_place(*download))
                saved(download, false);
            else
                keep(download);
            continue;
        }
        fail(download, true);
    }
    tell_page_ = true;
}

}   // namespace shell
