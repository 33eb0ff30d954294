// One web view's downloads through the session, against a recording engine,
// timers fired by hand and a real folder: what each engine event leads to,
// the bounds of the resumes, and that each download's end is told once.

#include "common/download_session.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::DownloadCompletion;
using shell::DownloadId;
using shell::DownloadInterruption;
using shell::InterruptCause;

class HandTimers final : public shell::DownloadTimers {
  public:
    Id after(std::chrono::milliseconds delay, std::function<void()> task) noexcept override {
        tasks_.emplace(++last_, Task{delay, std::move(task)});
        return last_;
    }
    void cancel(Id id) noexcept override { tasks_.erase(id); }

    std::size_t waiting() const { return tasks_.size(); }
    // The delay of the one task waiting, then runs it.
    std::chrono::milliseconds fire() {
        EXPECT_EQ(tasks_.size(), 1u);
        if (tasks_.empty())
            return {};
        auto task = tasks_.begin()->second;
        tasks_.erase(tasks_.begin());
        task.work();
        return task.delay;
    }

  private:
    struct Task {
        std::chrono::milliseconds delay;
        std::function<void()> work;
    };
    Id last_ = 0;
    std::map<Id, Task> tasks_;
};

class RecordingEngine final : public shell::DownloadEngine {
  public:
    bool resume(DownloadId id) noexcept override { return note("resume", id), accepts_resume; }
    bool is_interrupted(DownloadId id) noexcept override { return note("interrupted?", id), still_interrupted; }
    void stop(DownloadId id) noexcept override { note("stop", id); }
    void forget(DownloadId id) noexcept override { note("forget", id); }

    bool accepts_resume = true;
    bool still_interrupted = true;
    std::vector<std::string> calls;

  private:
    void note(const char* what, DownloadId id) { calls.push_back(std::string(what) + " " + std::to_string(id)); }
};

class NoPage final : public shell::Webview {
  public:
    shell::Status evaluate_script(std::string_view) override { return {}; }
};

struct Told {
    std::optional<fs::path> path;
    bool success = false;
    bool kept_elsewhere = false;
};

class DownloadSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        for (int attempt = 0; folder_.empty() && attempt < 100; ++attempt) {
            fs::path candidate = fs::temp_directory_path() / ("sorvel-download-session-" + std::to_string(random()));
            if (fs::create_directory(candidate))
                folder_ = candidate;
        }
        ASSERT_FALSE(folder_.empty());
        fs::create_directory(folder_ / "Downloads");
        fs::create_directory(folder_ / "engine");
        handler_folder = folder_ / "Downloads";
        session_.emplace(shell::DownloadSession::Parts{
            [this](shell::Webview&, const shell::DownloadEvent& event) {
                if (auto* requested = std::get_if<shell::DownloadRequested>(&event)) {
                    ++requests;
                    if (handler_folder)
                        requested->destination = *handler_folder / requested->destination;
                    return answer_yes;
                }
                const auto& finished = std::get<shell::DownloadFinished>(event);
                told.push_back({finished.path, finished.success, finished.kept_elsewhere});
                return true;
            },
            page_, engine, timers, leftovers_, folder_ / "engine"});
        leftover_timers_.fire();   // the sweep of a dead run's leftovers in the engine's folder
    }
    void TearDown() override {
        session_.reset();
        fs::remove_all(folder_);
    }

    shell::DownloadSteering steer(const fs::path& proposed) {
        shell::DownloadAnswer answer = session_->request("https://tavrinai.com/f", proposed);
        EXPECT_TRUE(std::holds_alternative<shell::DownloadSteering>(answer));
        return std::holds_alternative<shell::DownloadSteering>(answer) ? std::get<shell::DownloadSteering>(answer)
                                                                       : shell::DownloadSteering{};
    }
    void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path downloads() const { return folder_ / "Downloads"; }
    fs::path folder() const { return folder_; }
    shell::DownloadSession& session() { return *session_; }

    HandTimers timers;
    RecordingEngine engine;
    std::optional<fs::path> handler_folder;   // where the handler puts a download
    bool answer_yes = true;
    int requests = 0;
    std::vector<Told> told;

  private:
    fs::path folder_;
    NoPage page_;
    HandTimers leftover_timers_;
    shell::DownloadLeftovers leftovers_{leftover_timers_};
    std::optional<shell::DownloadSession> session_;
};

TEST_F(DownloadSessionTest, ARequestGetsANameOfItsOwnAndItsEndIsToldOnce) {
    write(downloads() / "report.pdf", "mine");
    // Only the engine's last component counts; the handler puts it in its folder.
    const shell::DownloadSteering first = steer("../../report.pdf");
    EXPECT_EQ(first.staging_file.parent_path().parent_path(), downloads());
    EXPECT_EQ(read(downloads() / "report (1).pdf"), "");   // reserved before a byte arrives
    write(first.staging_file, "hello");
    session().completed(first.id, {});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].success);
    EXPECT_EQ(told[0].path, downloads() / "report (1).pdf");
    EXPECT_EQ(read(downloads() / "report (1).pdf"), "hello");
    EXPECT_EQ(read(downloads() / "report.pdf"), "mine");
    EXPECT_FALSE(fs::exists(first.staging_file.parent_path()));
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"forget 1"}));
    // Whatever the engine says of it afterwards, nothing more is told.
    session().completed(first.id, {});
    session().interrupted(first.id, {});
    EXPECT_EQ(told.size(), 1u);

    // A handler that puts it nowhere: where the engine itself would save.
    handler_folder.reset();
    const shell::DownloadSteering second = steer(fs::path("C:") / "x" / "notes.txt");
    EXPECT_TRUE(fs::exists(folder() / "engine" / "notes.txt"));
    session().interrupted(second.id, {});   // cannot be resumed: the end, and its files go
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].success);
    EXPECT_FALSE(fs::exists(folder() / "engine" / "notes.txt"));
    EXPECT_FALSE(fs::exists(second.staging_file.parent_path()));

    // Refused by the handler: no files, and it hears nothing more.
    answer_yes = false;
    EXPECT_FALSE(std::get<shell::DownloadRefused>(session().request("u", "a.txt")).told);
    answer_yes = true;
    // Nowhere to write: refused, and told as the failure it is.
    handler_folder = folder() / "gone";
    EXPECT_TRUE(std::get<shell::DownloadRefused>(session().request("u", "a.txt")).told);
    session().ended_before_request("u");
    EXPECT_EQ(requests, 4);
    ASSERT_EQ(told.size(), 4u);
    EXPECT_FALSE(told[2].success);
    EXPECT_FALSE(told[3].success);
}

// The same rule as each engine would need it: a cut network or a passing
// file error is resumed after 1, 2 and 4 s, three resumes without progress
// counted afresh once bytes arrive; a restart the engine may make itself is
// waited for 3 s, then made by the program within the same count; anything
// else ends it, stopped in the engine when the engine could still resume it.
TEST_F(DownloadSessionTest, AnInterruptionIsResumedWithinItsBoundsAndOtherwiseEnds) {
    const shell::DownloadSteering network = steer("a.bin");
    const auto cut = [&](std::int64_t received, InterruptCause cause = InterruptCause::network) {
        session().interrupted(network.id,
                              DownloadInterruption{.cause = cause, .can_resume = true, .received = received});
    };
    cut(10);
    EXPECT_EQ(timers.fire(), 1s);
    cut(10);
    EXPECT_EQ(timers.fire(), 2s);
    cut(50);   // bytes arrived since: counted afresh
    EXPECT_EQ(timers.fire(), 1s);
    cut(50, InterruptCause::passing_file_error);
    EXPECT_EQ(timers.fire(), 2s);
    cut(50, InterruptCause::engine_may_restart);
    EXPECT_EQ(timers.fire(), 3s);   // the engine's own wait, then the program's resume
    cut(50);
    EXPECT_EQ(timers.waiting(), 0u);   // three without progress: the end
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].success);
    EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "resume 1"), 5);
    EXPECT_EQ(engine.calls.back(), "forget 1");
    EXPECT_EQ(engine.calls[engine.calls.size() - 2], "stop 1");

    // Progress meanwhile overtakes a waiting resume; one the engine made by
    // itself is not made again.
    const shell::DownloadSteering passing = steer("b.bin");
    session().interrupted(passing.id, DownloadInterruption{.cause = InterruptCause::network, .can_resume = true});
    session().in_progress(passing.id, 0);
    EXPECT_EQ(timers.waiting(), 0u);
    session().interrupted(passing.id, DownloadInterruption{.cause = InterruptCause::network, .can_resume = true});
    engine.still_interrupted = false;
    timers.fire();
    EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "resume 2"), 0);
    // A refused resume is the end.
    engine.still_interrupted = true;
    engine.accepts_resume = false;
    session().interrupted(passing.id, DownloadInterruption{.cause = InterruptCause::network, .can_resume = true});
    timers.fire();
    EXPECT_EQ(told.size(), 2u);

    struct Case {
        InterruptCause cause;
        bool can_resume;
        bool stopped;
    };
    for (const Case& c : {Case{InterruptCause::lasting, true, true}, Case{InterruptCause::lasting, false, false},
                          Case{InterruptCause::network, false, false}}) {
        const shell::DownloadSteering download = steer("c.bin");
        engine.calls.clear();
        session().interrupted(download.id, DownloadInterruption{.cause = c.cause, .can_resume = c.can_resume});
        EXPECT_EQ(timers.waiting(), 0u);
        EXPECT_EQ(!told.empty() && !told.back().success, true);
        EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "stop " + std::to_string(download.id)),
                  c.stopped ? 1 : 0);
        EXPECT_FALSE(fs::exists(download.staging_file.parent_path()));
    }
    EXPECT_EQ(told.size(), 5u);
}

TEST_F(DownloadSessionTest, ABodyIsJudgedByItsLengthsOnlyWhereTheEngineCountsThem) {
    struct Case {
        std::optional<DownloadCompletion::Lengths> lengths;
        bool saved;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true},   // the engine vouches for it
        {DownloadCompletion::Lengths{10, 10, std::nullopt}, true},
        {DownloadCompletion::Lengths{10, 4, std::nullopt}, false},   // cut short
        {DownloadCompletion::Lengths{10, 4, "gzip"}, true},          // announced compressed, received decoded
    };
    for (const Case& c : cases) {
        const shell::DownloadSteering download = steer("body.bin");
        write(download.staging_file, "1234");
        session().completed(download.id, DownloadCompletion{.lengths = c.lengths});
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().success, c.saved);
        EXPECT_FALSE(fs::exists(download.staging_file.parent_path()));
        EXPECT_EQ(fs::exists(downloads() / "body.bin"), c.saved);
        fs::remove(downloads() / "body.bin");
    }
}

// A whole body that cannot take its reserved name (a folder put there) is
// never deleted: it stays in its staging folder, no longer marked, and the
// notice gives its whole path. Windows tries the move again a while first.
TEST_F(DownloadSessionTest, AWholeBodyThatCannotTakeItsNameStaysWhereItIs) {
    const shell::DownloadSteering download = steer("held.pdf");
    write(download.staging_file, "whole");
    fs::remove(downloads() / "held.pdf");
    fs::create_directory(downloads() / "held.pdf");
    session().completed(download.id, {});
    if (told.empty())
        session().end_all(true);   // still being tried: one last try, then kept
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].success);
    EXPECT_TRUE(told[0].kept_elsewhere);
    EXPECT_EQ(told[0].path, download.staging_file);
    EXPECT_EQ(read(download.staging_file), "whole");
    EXPECT_EQ(shell::remove_abandoned_downloads(downloads()), 0);
    EXPECT_EQ(read(download.staging_file), "whole");
}

TEST_F(DownloadSessionTest, EndingAllStopsEveryDownloadOnceAndSilentlyWhenThePageIsGone) {
    const shell::DownloadSteering running = steer("running.zip");
    const shell::DownloadSteering waiting = steer("waiting.zip");
    session().interrupted(waiting.id, DownloadInterruption{.cause = InterruptCause::network, .can_resume = true});
    session().end_all(false);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(timers.waiting(), 0u);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"stop 1", "forget 1", "stop 2", "forget 2"}));
    EXPECT_FALSE(fs::exists(downloads() / "running.zip"));
    EXPECT_FALSE(fs::exists(running.staging_file.parent_path()));

    // Told when the page is still there, and never twice.
    const shell::DownloadSteering last = steer("last.zip");
    session().end_all(true);
    session().end_all(true);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].success);
    session().interrupted(last.id, {});
    EXPECT_EQ(told.size(), 1u);
}

}   // namespace
