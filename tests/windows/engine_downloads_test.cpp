// Downloads of the WebView2 backend against the fake engine: each gets a
// name of its own in the Downloads folder, only a whole body is kept, and
// the program hears of each end once.

#include "engine_fixture.hpp"

namespace {

using namespace engine_test;

TEST_F(EngineTest, DownloadsGetANameOfTheirOwnAndEndOnce) {
    ASSERT_TRUE(build().ok());
    auto& view = *engine->web_view.Get();
    write_file(downloads / "notes.txt", "mine");

    auto start = [&](const wchar_t* name, INT64 total) {
        auto operation = fake_engine::make<DownloadOperation>(std::wstring(L"https://tavrinai.com/files/") + name);
        operation->total = total;
        auto args = view.fire_download_starting(operation, std::wstring(L"C:\\proposed\\") + name);
        EXPECT_TRUE(args->handled);   // the engine's own download UI stays hidden
        EXPECT_FALSE(args->cancel);
        return operation;
    };
    // The engine writes into the path it was given, then reports its state.
    auto finish = [&](DownloadOperation& operation, std::string_view body, COREWEBVIEW2_DOWNLOAD_STATE state) {
        write_file(operation.result_file_path, body);
        operation.received = static_cast<INT64>(body.size());
        operation.fire_state(state);
    };

    // Completed: moved into the reserved name, one success notice, toasts.
    std::size_t before = calls().size();
    auto first = start(L"report.pdf", 5);
    EXPECT_EQ(read_file(downloads / "report.pdf"), "");   // reserved before a byte arrives
    EXPECT_NE(fs::path(first->result_file_path).parent_path(), downloads);
    finish(*first.Get(), "hello", COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].success);
    EXPECT_EQ(ended[0].path, downloads / "report.pdf");
    EXPECT_EQ(read_file(downloads / "report.pdf"), "hello");
    EXPECT_FALSE(fs::exists(fs::path(first->result_file_path).parent_path()));
    EXPECT_EQ(first->state_changed.size(), 0u);
    first->fire_state(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);   // a late repeat tells nobody
    EXPECT_EQ(ended.size(), 1u);
    std::vector<std::string> scripts;
    for (const std::string& call : calls_from(before))
        if (call.starts_with("ExecuteScript"))
            scripts.push_back(call);
    EXPECT_EQ(scripts, (std::vector<std::string>{"ExecuteScript started()", "ExecuteScript ended()"}));

    // Interrupted, under the next free name: the partial file goes.
    auto second = start(L"report.pdf", 5);
    EXPECT_TRUE(fs::exists(downloads / "report (1).pdf"));
    finish(*second.Get(), "hel", COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_FALSE(ended[1].success);
    EXPECT_EQ(ended[1].path, std::nullopt);
    EXPECT_FALSE(fs::exists(downloads / "report (1).pdf"));
    EXPECT_FALSE(fs::exists(fs::path(second->result_file_path).parent_path()));

    // Completed with fewer bytes than announced: a cut-off body, a failure.
    auto short_body = start(L"video.mp4", 10);
    finish(*short_body.Get(), "1234", COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_FALSE(ended[2].success);
    EXPECT_FALSE(fs::exists(downloads / "video.mp4"));

    // An existing file is never replaced.
    auto third = start(L"notes.txt", -1);
    finish(*third.Get(), "theirs", COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_EQ(ended[3].path, downloads / "notes (1).txt");
    EXPECT_EQ(read_file(downloads / "notes.txt"), "mine");
    EXPECT_EQ(read_file(downloads / "notes (1).txt"), "theirs");

    // Still running when the window closes: cancelled, removed, one failure.
    auto running = start(L"big.zip", 100);
    write_file(running->result_file_path, "part");
    close();
    ASSERT_EQ(ended.size(), 5u);
    EXPECT_FALSE(ended[4].success);
    EXPECT_TRUE(contains(calls(), "DownloadOperation.Cancel"));
    EXPECT_FALSE(fs::exists(downloads / "big.zip"));
    EXPECT_EQ(running->state_changed.size(), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator{}), 3);   // nothing else left
}

}   // namespace
