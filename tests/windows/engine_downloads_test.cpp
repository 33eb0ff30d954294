// Downloads of the WebView2 backend against the fake engine: each gets a
// name of its own in the Downloads folder, only a whole body is kept and a
// whole body is never lost, an interruption the engine or the program will
// resume is not an end, and the program hears of each end once.

#include "engine_fixture.hpp"

#include "common/download_files.hpp"
#include "killed_run.hpp"

#include <chrono>
#include <functional>
#include <set>

namespace {

using namespace engine_test;
using namespace std::chrono_literals;
using shell::win32::UniqueHandle;

// What a virus scanner does to a file it scans: opens it for reading and
// lets others read and write, but not delete or rename it.
UniqueHandle hold(const fs::path& file) {
    HANDLE opened = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(opened, INVALID_HANDLE_VALUE) << file;
    return UniqueHandle(opened == INVALID_HANDLE_VALUE ? nullptr : opened);
}

bool hidden(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

std::ptrdiff_t position(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) - list.begin();
}

std::set<std::wstring> names_in(const fs::path& folder) {
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().native());
    return names;
}

class DownloadTest : public EngineTest {
  protected:
    // A download the engine has started and the backend has taken over.
    ComPtr<DownloadOperation> start(const std::wstring& name, INT64 total = -1) {
        auto operation = fake_engine::make<DownloadOperation>(*engine, L"https://tavrinai.com/files/" + name, total);
        auto args = engine->web_view->fire_download_starting(operation, L"C:\\proposed\\" + name);
        EXPECT_TRUE(args->handled);   // the engine's own download UI stays hidden
        EXPECT_FALSE(args->cancel);
        return operation;
    }

    static fs::path staging_of(const DownloadOperation& operation) {
        return fs::path(operation.result_file_path).parent_path();
    }
};

TEST_F(DownloadTest, DownloadsGetANameOfTheirOwnAndEndOnce) {
    ASSERT_TRUE(build().ok());
    write_file(downloads / "notes.txt", "mine");

    // Completed: moved into the reserved name, one success notice, toasts.
    std::size_t before = calls().size();
    auto first = start(L"report.pdf", 5);
    EXPECT_EQ(read_file(downloads / "report.pdf"), "");   // reserved before a byte arrives
    EXPECT_NE(staging_of(*first.Get()), downloads);
    EXPECT_TRUE(hidden(staging_of(*first.Get())));
    first->receive("hello");
    first->complete();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].success);
    EXPECT_FALSE(ended[0].kept_elsewhere);
    EXPECT_EQ(ended[0].path, downloads / "report.pdf");
    EXPECT_EQ(read_file(downloads / "report.pdf"), "hello");
    EXPECT_FALSE(fs::exists(staging_of(*first.Get())));
    EXPECT_EQ(first->state_changed.size(), 0u);
    std::vector<std::string> scripts;
    for (const std::string& call : calls_from(before))
        if (call.starts_with("ExecuteScript"))
            scripts.push_back(call);
    EXPECT_EQ(scripts, (std::vector<std::string>{"ExecuteScript started()", "ExecuteScript ended()"}));

    // Interrupted for good, under the next free name: the partial file goes.
    auto second = start(L"report.pdf", 5);
    EXPECT_TRUE(fs::exists(downloads / "report (1).pdf"));
    second->receive("hel");
    second->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FORBIDDEN, false);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_FALSE(ended[1].success);
    EXPECT_EQ(ended[1].path, std::nullopt);
    EXPECT_FALSE(fs::exists(downloads / "report (1).pdf"));
    EXPECT_FALSE(fs::exists(staging_of(*second.Get())));

    // Fewer bytes than announced: the engine interrupts the cut-off body
    // itself, and it ends as a failure.
    auto short_body = start(L"video.mp4", 10);
    short_body->receive("1234");
    short_body->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CONTENT_LENGTH_MISMATCH, false);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_FALSE(ended[2].success);
    EXPECT_FALSE(fs::exists(downloads / "video.mp4"));

    // An existing file is never replaced.
    auto third = start(L"notes.txt");
    third->receive("theirs");
    third->complete();
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_EQ(ended[3].path, downloads / "notes (1).txt");
    EXPECT_EQ(read_file(downloads / "notes.txt"), "mine");
    EXPECT_EQ(read_file(downloads / "notes (1).txt"), "theirs");

    // Still running when the window closes: cancelled, removed, one failure.
    auto running = start(L"big.zip", 100);
    running->receive("part");
    close();
    ASSERT_EQ(ended.size(), 5u);
    EXPECT_FALSE(ended[4].success);
    EXPECT_TRUE(contains(calls(), "DownloadOperation.Cancel"));
    EXPECT_FALSE(fs::exists(downloads / "big.zip"));
    EXPECT_EQ(running->state_changed.size(), 0u);
    // Once the engine has let the partial file go, nothing else is left.
    EXPECT_TRUE(pump_until([&] { return entries(downloads) == 3; }, 3s)) << entries(downloads);
}

// A name too long for the folder is shortened before its extension until
// the whole path is within MAX_PATH, counted in UTF-16 units: the program
// is not long-path aware, and neither are most programs a student opens a
// file with. The engine writes under a short staging name that keeps the
// extension, by which it and Windows judge what the file is.
TEST_F(DownloadTest, ALongNameIsShortenedUntilThePathFitsMaxPath) {
    ASSERT_TRUE(build().ok());
    // A deep Downloads folder: Wine keeps a name as the UTF-8 bytes of a
    // Linux one, at most 255, and what MAX_PATH leaves of an Arabic name
    // must fit those too.
    struct DeeperDownloads {
        fs::path& folder;
        fs::path outer = folder;
        ~DeeperDownloads() { folder = outer; }
    } deeper{downloads};
    downloads /= std::wstring(100, L'd');
    ASSERT_TRUE(fs::create_directory(downloads));
    std::string arabic;   // ayin, 300 times: one UTF-16 unit each, two bytes of UTF-8
    for (int i = 0; i < 300; ++i)
        arabic += "\xD8\xB9";
    const std::wstring arabic_stem = shell::win32::to_utf16(arabic);
    const std::wstring ascii_stem(300, L'a');
    struct Case {
        std::wstring proposed;
        std::wstring stem;
        std::wstring end;   // what follows the shortened stem
    };
    const Case cases[] = {
        {arabic_stem + L".pdf", arabic_stem, L".pdf"},
        {ascii_stem + L".zip", ascii_stem, L".zip"},
        {ascii_stem + L".zip", ascii_stem, L" (1).zip"},   // taken: numbered, and shorter by as much
        {arabic_stem + L".tar.gz", arabic_stem, L".tar.gz"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(run);
        auto operation = start(c.proposed, 5);
        EXPECT_EQ(fs::path(operation->result_file_path).extension(), fs::path(L"x" + c.end).extension());
        EXPECT_LT(fs::path(operation->result_file_path).filename().native().size(), 20u);
        operation->receive("hello");
        operation->complete();
        ASSERT_EQ(ended.size(), static_cast<std::size_t>(run + 1));
        ASSERT_TRUE(ended.back().success);
        ASSERT_TRUE(ended.back().path);
        const fs::path saved = *ended.back().path;
        const std::wstring name = saved.filename().native();
        EXPECT_EQ(saved.parent_path(), downloads);
        EXPECT_EQ(saved.native().size(), static_cast<std::size_t>(MAX_PATH - 1));
        EXPECT_TRUE(name.ends_with(c.end));
        EXPECT_EQ(name.substr(0, name.size() - c.end.size()), c.stem.substr(0, name.size() - c.end.size()));
        EXPECT_EQ(read_file(saved), "hello");
        ++run;
    }
    EXPECT_EQ(run, static_cast<int>(std::size(cases)));
    EXPECT_EQ(entries(downloads), std::size(cases));
}

// A run that was killed mid-download left an empty reservation and a hidden
// staging folder whose mark nobody holds any more. The next start removes
// exactly these, from the message loop once the window is up, and leaves a
// running download's files, a whole body an earlier run kept in its folder,
// and everything of the student's.
TEST_F(DownloadTest, TheNextStartSweepsExactlyWhatAKilledRunLeft) {
    // A folder of this test's own: each folder is swept once a run.
    const fs::path folder = downloads / "swept";
    fs::create_directories(folder);
    shell::win32::downloads_folder_lookup() = [folder] { return std::optional<fs::path>(folder); };

    auto alive = shell::reserve_download_files(folder / L"lecture.mp4");
    ASSERT_TRUE(alive) << alive.error().description;
    write_file(folder / "notes.txt", "the student's own");
    write_file(folder / "empty.txt", "");
    fs::create_directory(folder / ".sorvel-download-mine01");
    write_file(folder / ".sorvel-download-mine01" / "notes.txt", "the student's own");
    const std::set<std::wstring> left = names_in(folder);

    std::optional<fs::path> killed = reserve_in_killed_run(folder / L"report.pdf");
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->filename(), L"report.pdf");
    EXPECT_EQ(fs::file_size(*killed), 0u);
    const std::set<std::wstring> with_killed = names_in(folder);
    ASSERT_EQ(with_killed.size(), left.size() + 2);   // its reservation and its staging folder

    ASSERT_TRUE(build().ok());
    // Not while the window is built: it must not wait for a large folder.
    EXPECT_EQ(names_in(folder), with_killed);
    EXPECT_TRUE(pump_until([&] { return names_in(folder) == left; }, 5s));
    EXPECT_EQ(names_in(folder), left);

    // The running download is none the worse.
    write_file(alive.value().staging_file(), "lecture");
    ASSERT_TRUE(shell::move_into_place(alive.value()));
    EXPECT_EQ(read_file(folder / "lecture.mp4"), "lecture");
}

// The reference of CanResume and InterruptReason: some interruptions the
// engine resumes by itself, some only the host can resume, the rest are ends.
TEST_F(DownloadTest, AnInterruptionIsAnEndOnlyWhenNothingWillResumeIt) {
    ASSERT_TRUE(build().ok());
    enum class Then { Ends, EngineResumes, ProgramResumes };
    struct Case {
        const wchar_t* name;
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason;
        bool can_resume;
        Then then;
        ComPtr<DownloadOperation> operation = {};
    };
    std::vector<Case> cases = {
        {L"no-range.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE, true, Then::EngineResumes},
        {L"hash.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH, true, Then::EngineResumes},
        {L"too-short.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT, true, Then::EngineResumes},
        {L"network.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, true, Then::ProgramResumes},
        {L"timeout.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT, true, Then::ProgramResumes},
        {L"offline.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED, true, Then::ProgramResumes},
        {L"server-down.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_SERVER_DOWN, true, Then::ProgramResumes},
        // Without CanResume nothing can resume it, whatever the reason.
        {L"no-range-final.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE, false, Then::Ends},
        {L"network-final.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, false, Then::Ends},
        // Reasons that need the student, or are no fault of the connection.
        {L"cancelled.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED, false, Then::Ends},
        {L"shutdown.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN, true, Then::Ends},
        {L"paused.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_PAUSED, true, Then::Ends},
        {L"crashed.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_DOWNLOAD_PROCESS_CRASHED, true, Then::Ends},
        {L"disk-full.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE, false, Then::Ends},
        // A file in use, too many open, no memory for a moment: it passes.
        {L"in-use.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TRANSIENT_ERROR, true, Then::ProgramResumes},
        {L"in-use-final.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TRANSIENT_ERROR, false, Then::Ends},
        {L"forbidden.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FORBIDDEN, false, Then::Ends},
        {L"malicious.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_MALICIOUS, false, Then::Ends},
    };
    std::size_t ends = 0;
    for (Case& c : cases) {
        c.operation = start(c.name, 6);
        c.operation->receive("abc");
        c.operation->interrupt(c.reason, c.can_resume);
        ends += c.then == Then::Ends ? 1 : 0;
    }
    // When the engine resumes one by itself, it does so at once, from byte 0.
    for (Case& c : cases)
        if (c.then == Then::EngineResumes)
            c.operation->resume_by_itself();
    // The program resumes what the network cut off, after a short wait.
    EXPECT_TRUE(pump_until(
        [&] {
            return std::all_of(cases.begin(), cases.end(), [](const Case& c) {
                return c.then != Then::ProgramResumes || c.operation->state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
            });
        },
        5s));

    // Ended: told once as a failure, every file gone.
    EXPECT_EQ(ended.size(), ends);
    for (const Finished& end : ended)
        EXPECT_FALSE(end.success);
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.name));
        const bool waits = c.then != Then::Ends;
        EXPECT_EQ(fs::exists(downloads / c.name), waits);
        EXPECT_EQ(fs::exists(staging_of(*c.operation.Get())), waits);
        EXPECT_EQ(c.operation->state_changed.size(), waits ? 1u : 0u);
    }
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "DownloadOperation.Resume"), 5);

    // The others go on where they were and end whole, in their own names.
    const std::size_t before = ended.size();
    for (Case& c : cases) {
        if (c.then == Then::EngineResumes) {
            c.operation->receive("abcdef");
        } else if (c.then == Then::ProgramResumes) {
            c.operation->receive("def");
        } else {
            continue;
        }
        c.operation->complete();
        ASSERT_FALSE(ended.empty());
        SCOPED_TRACE(fs::path(c.name));
        EXPECT_TRUE(ended.back().success);
        EXPECT_EQ(ended.back().path, downloads / c.name);
        EXPECT_EQ(read_file(downloads / c.name), "abcdef");
        EXPECT_FALSE(fs::exists(staging_of(*c.operation.Get())));
    }
    EXPECT_EQ(ended.size(), before + cases.size() - ends);
}

// A network that stays away: the program's own resumes are few, counted
// afresh once bytes arrive again, and then the download ends.
TEST_F(DownloadTest, TheProgramResumesAFailedNetworkOnlyAFewTimes) {
    ASSERT_TRUE(build().ok());
    auto operation = start(L"lecture.mp4", 100);
    auto resumes = [] { return std::count(calls().begin(), calls().end(), "DownloadOperation.Resume"); };
    auto resumed = [&] { return operation->state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS; };

    operation->receive("first part ");
    operation->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED, true);
    ASSERT_TRUE(pump_until(resumed, 3s));
    operation->receive("second part ");   // progress: the next failure starts a new count

    int interruptions = 0;
    while (ended.empty() && interruptions < 10) {
        operation->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED, true);
        ++interruptions;
        pump_until([&] { return resumed() || !ended.empty(); }, 10s);
    }
    EXPECT_EQ(interruptions, 4);   // three resumes without a byte, then the end
    EXPECT_EQ(resumes(), 4);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].success);
    EXPECT_FALSE(fs::exists(downloads / "lecture.mp4"));
    EXPECT_TRUE(pump_until([&] { return !fs::exists(staging_of(*operation.Get())); }, 3s));
}

// The engine "may" resume these by itself (get_CanResume), and may not. Each
// wait has a bound: after it the program resumes the download itself, from
// byte 0 as the engine would, a few times without progress as it does a cut
// network; after the last, the download ends, told once, its files gone.
TEST_F(DownloadTest, AResumeTheEngineMayMakeIsWaitedForOnlySoLong) {
    ASSERT_TRUE(build().ok());
    auto resumes = [] { return std::count(calls().begin(), calls().end(), "DownloadOperation.Resume"); };
    struct Case {
        const wchar_t* name;
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason;
        ComPtr<DownloadOperation> operation = {};
    };
    std::vector<Case> cases = {
        {L"no-range.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE},
        {L"hash.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH},
        {L"too-short.bin", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT},
    };
    for (Case& c : cases) {
        c.operation = start(c.name, 6);
        c.operation->receive("abc");
        c.operation->interrupt(c.reason, true);
    }
    auto in_progress = [](const Case& c) { return c.operation->state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS; };
    // The engine is given its chance first.
    pump_for(1s);
    EXPECT_EQ(resumes(), 0);
    EXPECT_TRUE(pump_until([&] { return std::all_of(cases.begin(), cases.end(), in_progress); }, 10s));
    EXPECT_EQ(resumes(), 3);
    EXPECT_TRUE(ended.empty());
    for (Case& c : cases) {
        SCOPED_TRACE(fs::path(c.name));
        EXPECT_EQ(c.operation->received, 0);
        c.operation->receive("abcdef");
        c.operation->complete();
        ASSERT_FALSE(ended.empty());
        EXPECT_TRUE(ended.back().success);
        EXPECT_EQ(ended.back().path, downloads / c.name);
        EXPECT_EQ(read_file(downloads / c.name), "abcdef");
    }
    ASSERT_EQ(ended.size(), cases.size());

    // Nothing comes of the program's resumes either: interrupted again each
    // time before a byte arrives.
    auto never = start(L"never.bin", 6);
    never->receive("abc");
    const auto resumes_before = resumes();
    int interruptions = 0;
    while (ended.size() == cases.size() && interruptions < 10) {
        never->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE, true);
        ++interruptions;
        pump_until(
            [&] { return never->state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS || ended.size() > cases.size(); },
            15s);
    }
    EXPECT_EQ(interruptions, 4);   // three resumes without a byte, then the last wait ends it
    EXPECT_EQ(resumes() - resumes_before, 3);
    ASSERT_EQ(ended.size(), cases.size() + 1);
    EXPECT_FALSE(ended.back().success);
    EXPECT_FALSE(fs::exists(downloads / "never.bin"));
    EXPECT_TRUE(pump_until([&] { return !fs::exists(staging_of(*never.Get())); }, 3s));
    // Ended for the engine too: nothing resumes it behind the notice.
    EXPECT_EQ(never->interrupt_reason, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    close();
    EXPECT_EQ(ended.size(), cases.size() + 1);
}

// The engine completes only a whole body: one shorter than its Content-Length
// it interrupts itself. BytesReceived counts the bytes written, and
// TotalBytesToReceive is the Content-Length, so a body sent encoded completes
// with the two apart, either way; it is kept all the same.
TEST_F(DownloadTest, ABodyTheEngineCompletedIsKeptWhateverItsAnnouncedLength) {
    ASSERT_TRUE(build().ok());
    struct Case {
        const wchar_t* name;
        INT64 announced;
        std::string body;
        bool encoded;
    };
    const Case cases[] = {
        {L"page.html", 1000, std::string(990, 's'), true},   // a compressed body that decodes smaller
        {L"notes.txt", 400, std::string(1000, 'l'), true},   // text, which decodes to more than was sent
        {L"unannounced.bin", -1, "abc", false},
        {L"exact.pdf", 5, "hello", false},
    };
    std::size_t run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.name));
        auto operation = start(c.name, c.announced);
        operation->content_encoded = c.encoded;
        operation->receive(c.body);
        operation->complete();
        ++run;
        ASSERT_EQ(ended.size(), run);
        EXPECT_TRUE(ended.back().success);
        EXPECT_FALSE(ended.back().kept_elsewhere);
        EXPECT_EQ(ended.back().path, downloads / c.name);
        EXPECT_EQ(read_file(downloads / c.name), c.body);
        EXPECT_FALSE(fs::exists(staging_of(*operation.Get())));
    }
    EXPECT_EQ(run, std::size(cases));
}

// A link whose answer is a file: the navigation goes through the check, the
// download goes as any other, and the navigation's end (unsuccessful,
// aborted) leaves the page as it was, with no page of the shell's own for an
// unreachable address, whichever of the two the engine tells first.
TEST_F(DownloadTest, ALinkToAFileDownloadsItAndLeavesThePageAsItWas) {
    ASSERT_TRUE(build().ok());
    const std::wstring portal = shell::win32::to_utf16(first_address);
    ASSERT_TRUE(pump_until([&] { return engine->web_view->source == portal; }, 5s));
    const std::vector<std::wstring> history = engine->web_view->history;
    int run = 0;
    for (const bool completed_first : {true, false}) {
        SCOPED_TRACE(completed_first ? "navigation completed first" : "download started first");
        const std::wstring name = completed_first ? L"notes.pdf" : L"slides.pdf";
        const std::wstring address = L"https://tavrinai.com/files/" + name;
        const std::size_t before = calls().size();
        auto operation =
            fake_engine::download_by_navigation(*engine, address, L"C:\\proposed\\" + name, 5, completed_first);
        ASSERT_TRUE(operation);
        EXPECT_TRUE(contains(checked, shell::win32::to_utf8(address)));
        EXPECT_EQ(fs::path(operation->result_file_path).parent_path().parent_path(), downloads);
        operation->receive("hello");
        operation->complete();
        pump_for(500ms);   // whatever the navigation's end would start
        ASSERT_EQ(ended.size(), static_cast<std::size_t>(run + 1));
        EXPECT_TRUE(ended.back().success);
        EXPECT_EQ(ended.back().path, downloads / name);
        EXPECT_EQ(read_file(downloads / name), "hello");
        EXPECT_EQ(engine->web_view->source, portal);
        EXPECT_EQ(engine->web_view->history, history);
        for (const std::string& call : calls_from(before))
            EXPECT_FALSE(call.starts_with("Navigate ") || call.starts_with("ExecuteScript location.replace")) << call;
        ++run;
    }
    EXPECT_EQ(run, 2);
    EXPECT_TRUE(handed_out.empty());
}

// A completed body that another program holds open: moved once it lets go,
// and never deleted when it does not.
TEST_F(DownloadTest, ACompletedBodyIsNeverDeleted) {
    ASSERT_TRUE(build().ok());
    UniqueHandle brief_hold;
    UniqueHandle long_hold;

    auto brief = start(L"scanned-briefly.pdf");
    brief->receive("brief body");
    brief->complete([&](const std::wstring& file) { brief_hold = hold(file); });
    auto held = start(L"scanned-long.pdf");
    held->receive("held body");
    held->complete([&](const std::wstring& file) { long_hold = hold(file); });
    const fs::path held_body = held->result_file_path;

    // Nothing is decided while the files are held, and the loop runs on.
    pump_for(1s);
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(read_file(brief->result_file_path), "brief body");
    // Meanwhile each folder holds its whole body and no mark: were the
    // program killed now, no later start's sweep would take the body.
    for (const auto& waiting : {brief, held}) {
        const fs::path folder = staging_of(*waiting.Get());
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << folder;
    }
    brief_hold.reset();

    ASSERT_TRUE(pump_until([&] { return ended.size() == 2; }, 10s)) << ended.size();
    const Finished& moved = ended[0].path == downloads / "scanned-briefly.pdf" ? ended[0] : ended[1];
    const Finished& kept = &moved == &ended[0] ? ended[1] : ended[0];

    EXPECT_TRUE(moved.success);
    EXPECT_FALSE(moved.kept_elsewhere);
    EXPECT_EQ(read_file(downloads / "scanned-briefly.pdf"), "brief body");
    EXPECT_FALSE(fs::exists(staging_of(*brief.Get())));

    // Still held after the retries: left where it is, and the notice says
    // where. The empty reservation goes. (Its folder loses the hidden
    // attribute, which Wine cannot show: it reports every dot-name hidden.)
    EXPECT_TRUE(kept.success);
    EXPECT_TRUE(kept.kept_elsewhere);
    EXPECT_EQ(kept.path, held_body);
    long_hold.reset();
    EXPECT_EQ(read_file(held_body), "held body");
    EXPECT_FALSE(fs::exists(downloads / "scanned-long.pdf"));

    // Nothing touches it later: not this run, nor a later start's sweep of
    // what dead runs left, which takes every marked staging folder whose
    // mark nobody holds.
    close();
    pump_for(500ms);
    EXPECT_EQ(read_file(held_body), "held body");
    EXPECT_EQ(shell::remove_abandoned_downloads(downloads), 0);
    EXPECT_EQ(read_file(held_body), "held body");
}

// ICoreWebView2Controller::Close: after it, calls fail and handlers stop
// running. So every download is settled while the engine still listens, and
// its partial file goes only once the engine has let it go.
TEST_F(DownloadTest, ClosingSettlesEveryDownloadBeforeTheWebViewCloses) {
    ASSERT_TRUE(build().ok());
    auto running = start(L"running.zip", 100);
    running->receive("part");
    auto waiting = start(L"waiting.zip", 100);
    waiting->receive("part");
    waiting->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE, true);
    auto to_resume = start(L"to-resume.zip", 100);
    to_resume->receive("part");
    to_resume->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, true);
    UniqueHandle scanner;
    auto completed = start(L"completed.pdf");
    completed->receive("whole");
    completed->complete([&](const std::wstring& file) { scanner = hold(file); });
    const fs::path completed_body = completed->result_file_path;
    EXPECT_TRUE(ended.empty());

    close();

    std::vector<std::string> log = calls();
    const std::ptrdiff_t closed = position(log, "Close");
    ASSERT_LT(closed, static_cast<std::ptrdiff_t>(log.size()));
    EXPECT_EQ(std::count(log.begin(), log.end(), "DownloadOperation.Cancel"), 3);
    for (std::ptrdiff_t i = closed; i < static_cast<std::ptrdiff_t>(log.size()); ++i)
        EXPECT_FALSE(log[i].starts_with("DownloadOperation.") || log[i].ends_with("after Close")) << log[i];
    for (const auto& operation : {running, waiting, to_resume, completed})
        EXPECT_EQ(operation->state_changed.size(), 0u);

    // The engine took each cancel, and each download was told once.
    for (const auto& operation : {running, waiting, to_resume}) {
        EXPECT_EQ(operation->state, COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
        EXPECT_EQ(operation->interrupt_reason, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    }
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_EQ(std::count_if(ended.begin(), ended.end(), [](const Finished& end) { return !end.success; }), 3);
    const auto kept = std::find_if(ended.begin(), ended.end(), [](const Finished& end) { return end.success; });
    ASSERT_NE(kept, ended.end());
    EXPECT_TRUE(kept->kept_elsewhere);
    EXPECT_EQ(kept->path, completed_body);

    // The partial files and their folders go once the engine let them go;
    // the whole body stays.
    EXPECT_TRUE(pump_until(
        [&] {
            return !fs::exists(staging_of(*running.Get())) && !fs::exists(staging_of(*waiting.Get())) &&
                   !fs::exists(staging_of(*to_resume.Get()));
        },
        3s));
    for (const wchar_t* name : {L"running.zip", L"waiting.zip", L"to-resume.zip", L"completed.pdf"})
        EXPECT_FALSE(fs::exists(downloads / name)) << fs::path(name);
    scanner.reset();
    EXPECT_EQ(read_file(completed_body), "whole");
    EXPECT_EQ(entries(downloads), 1u);
}

}   // namespace
