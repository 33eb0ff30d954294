// The WebView2 backend against a fake engine (fake_engine/): the real engine
// cannot run here, so these tests drive the backend through the SDK's own
// interfaces, in the order the engine raises its events, and read back every
// call it makes. What they cannot show is how the real runtime answers.

#include "embedded_files.hpp"
#include "fake_engine/fake_engine.hpp"
#include "running_shell.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using fake_engine::calls;
using fake_engine::ComPtr;
using fake_engine::DownloadOperation;

constexpr wchar_t window_class[] = L"com.tavrinai.sorvel";
constexpr char page[] = "<!doctype html>\r\n<body>\r\nconnecting\r\n</body>\r\n";
constexpr shell::win32::EmbeddedFile embedded[] = {{"/pages/index.html", {page, sizeof page - 1}}};

bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Delivers what is queued: the fake engine's completions, window messages.
void pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            continue;   // the shell's "last window closed"; there is no main loop to end
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

struct Finished {
    std::optional<fs::path> path;
    bool success;
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_engine::clear_log();
        shell::win32::register_embedded_files(embedded);
        WNDCLASSEXW window_type{.cbSize = sizeof(WNDCLASSEXW),
                                .lpfnWndProc = &shell::win32::TopLevelWindow::procedure,
                                .hInstance = GetModuleHandleW(nullptr),
                                .lpszClassName = window_class};
        RegisterClassExW(&window_type);   // once per process; later calls fail harmlessly
        downloads = fs::temp_directory_path() / ("sorvel-engine-test-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        engine = std::make_unique<fake_engine::Engine>();
    }

    void TearDown() override {
        close();
        shell.reset();
        engine.reset();
        pump();
        // Every reference the backend took on the engine's objects is back.
        EXPECT_EQ(fake_engine::live_objects(), 0);
        EXPECT_EQ(fake_engine::unexpected_calls(), std::vector<std::string>{});
        fs::remove_all(downloads);
    }

    shell::WindowDescription description() {
        shell::WindowDescription described{
            .label = "main",
            .first_address = *url::parse("https://tavrinai.com/sorvel/?app=1"),
            .title = "Sorvel",
            .inner_size = shell::LogicalSize{1280, 800},
        };
        described.document_start_scripts.push_back({"window.__tvTest = 1;", true});
        described.navigation_check = [this](const url::Url& target) {
            checked.push_back(target.href());
            return target.hostname_view() == "tavrinai.com";
        };
        described.download_handler = [this](shell::Webview& webview, const shell::DownloadEvent& event) {
            if (auto* requested = std::get_if<shell::DownloadRequested>(&event)) {
                requested->destination = downloads / requested->destination.filename();
                (void)webview.evaluate_script("started()");
            } else {
                const auto& finished = std::get<shell::DownloadFinished>(event);
                ended.push_back({finished.path, finished.success});
                (void)webview.evaluate_script("ended()");
            }
            return true;
        };
        return described;
    }

    shell::Result<shell::WindowHandle> build() {
        shell::Context context;
        context.identity.product_name = "Sorvel";
        context.identity.identifier = "com.tavrinai.sorvel";
        context.pages = {{"/", "/pages/index.html"}, {"/index.html", "/pages/index.html"}};
        shell = std::make_unique<shell::RunningShell>(std::move(context), nullptr, window_class,
                                                      shell::win32::UniqueIcon{}, engine->factory());
        auto built = shell->build_window(description());
        window = FindWindowW(window_class, nullptr);
        return built;
    }

    void close() {
        if (window != nullptr && IsWindow(window))
            DestroyWindow(window);
        window = nullptr;
        pump();
    }

    std::vector<std::string> calls_from(std::size_t start) const {
        return {calls().begin() + static_cast<std::ptrdiff_t>(start), calls().end()};
    }

    fs::path downloads;
    std::unique_ptr<fake_engine::Engine> engine;
    std::unique_ptr<shell::RunningShell> shell;
    HWND window = nullptr;
    std::vector<std::string> checked;
    std::vector<Finished> ended;
};

TEST_F(EngineTest, BuildsTheWebViewIntoTheWindowAndClosesItWithTheWindow) {
    ASSERT_TRUE(build().ok());
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    const std::string bounds = "put_Bounds 0,0," + std::to_string(client.right) + "," + std::to_string(client.bottom);

    // Everything is attached, and every script added and confirmed, before
    // the first address is loaded; then the web view takes the focus.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "CreateEnvironment", "CreateCoreWebView2Controller", bounds, "put_IsVisible 1",
                           "add_NavigationStarting", "add_NewWindowRequested",
                           "AddWebResourceRequestedFilter https://sorvel.localhost/* 0", "add_WebResourceRequested",
                           "add_DownloadStarting", "AddScriptToExecuteOnDocumentCreated 20",
                           "AddScriptToExecuteOnDocumentCreated completed",
                           "Navigate https://tavrinai.com/sorvel/?app=1", "MoveFocus 0",
                           bounds,   // the window takes it as its content
                       }));
    EXPECT_EQ(engine->parent, window);

    // The profile lives in the per-user folder named by the identifier.
    wchar_t* local = nullptr;
    ASSERT_HRESULT_SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local));
    EXPECT_EQ(fs::path(engine->user_data_folder), fs::path(local) / L"com.tavrinai.sorvel");
    CoTaskMemFree(local);

    // The web view follows the client area and the window's position.
    std::size_t before = calls().size();
    SetWindowPos(window, nullptr, 10, 20, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window, &client);
    EXPECT_EQ(engine->controller->bounds.right, client.right);
    EXPECT_EQ(engine->controller->bounds.bottom, client.bottom);
    EXPECT_TRUE(contains(calls_from(before), "NotifyParentWindowPositionChanged"));

    // Closing the window removes every handler and closes the web view.
    before = calls().size();
    close();
    std::vector<std::string> teardown = calls_from(before);
    for (const char* call :
         {"remove_NavigationStarting", "remove_NewWindowRequested", "remove_WebResourceRequested",
          "RemoveWebResourceRequestedFilter https://sorvel.localhost/* 0", "remove_DownloadStarting", "Close"})
        EXPECT_TRUE(contains(teardown, call)) << call;
    EXPECT_EQ(engine->web_view->handler_count(), 0u);
    EXPECT_TRUE(engine->controller->closed);
}

TEST_F(EngineTest, ChecksMainFrameNavigationsBeforeTheyStart) {
    ASSERT_TRUE(build().ok());
    auto& view = *engine->web_view.Get();

    struct Case {
        const wchar_t* address;
        bool redirected;
        bool cancelled;
    };
    for (const Case& navigation : {
             Case{L"https://tavrinai.com/sorvel/lesson", false, false},   // a link inside the portal
             Case{L"https://example.org/article", false, true},           // an outside link: handed out
             Case{L"https://tavrinai.com/sorvel/next", true, false},      // a redirect inside
             Case{L"https://outside.example/landing", true, true},        // a redirect that leaves
             Case{L"HTTPS://TAVRINAI.COM/sorvel/", false, false},         // parsed before it is checked
         }) {
        checked.clear();
        auto args = view.fire_navigation_starting(navigation.address, navigation.redirected);
        EXPECT_EQ(args->cancel, navigation.cancelled) << shell::win32::to_utf8(navigation.address);
        // Asked exactly once, so a refused address is handed out once.
        EXPECT_EQ(checked.size(), 1u);
    }
    EXPECT_EQ(checked, std::vector<std::string>{"https://tavrinai.com/sorvel/"});
}

TEST_F(EngineTest, NewWindowRequestsLoadInTheSameViewWhenAllowed) {
    ASSERT_TRUE(build().ok());
    auto& view = *engine->web_view.Get();

    std::size_t before = calls().size();
    auto allowed = view.fire_new_window_requested(L"https://tavrinai.com/sorvel/popup");
    EXPECT_TRUE(allowed->handled);
    EXPECT_EQ(calls_from(before), (std::vector<std::string>{"NewWindowRequested.put_Handled 1",
                                                            "Navigate https://tavrinai.com/sorvel/popup"}));

    before = calls().size();
    checked.clear();
    auto refused = view.fire_new_window_requested(L"https://example.org/ad");
    EXPECT_TRUE(refused->handled);
    EXPECT_EQ(checked, std::vector<std::string>{"https://example.org/ad"});
    EXPECT_EQ(calls_from(before), std::vector<std::string>{"NewWindowRequested.put_Handled 1"});

    checked.clear();
    auto blank = view.fire_new_window_requested(L"");
    EXPECT_TRUE(blank->handled);
    EXPECT_TRUE(checked.empty());
}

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

TEST_F(EngineTest, ServesThePageTableAtTheLocalOriginAndNothingElse) {
    ASSERT_TRUE(build().ok());
    auto& view = *engine->web_view.Get();
    const std::string body(page);

    struct Case {
        const wchar_t* address;
        int status;
    };
    for (const Case& request : {
             Case{L"https://sorvel.localhost/", 200},
             Case{L"https://sorvel.localhost/index.html", 200},
             Case{L"https://sorvel.localhost/index.html?from=test", 200},
             Case{L"https://sorvel.localhost/other.html", 404},
             Case{L"https://sorvel.localhost/%69ndex.html", 404},    // paths are matched as sent
             Case{L"https://sorvel.localhost/../index.html", 200},   // the parser resolves dot segments first
             Case{L"https://sorvel.localhost:8443/index.html", 404},
             Case{L"https://user@sorvel.localhost/index.html", 404},
             Case{L"https://other.localhost/index.html", 404},
         }) {
        auto args = view.fire_web_resource_requested(request.address);
        auto* response = static_cast<fake_engine::WebResourceResponse*>(args->response.Get());
        ASSERT_NE(response, nullptr) << shell::win32::to_utf8(request.address);
        EXPECT_EQ(response->status, request.status) << shell::win32::to_utf8(request.address);
        if (request.status == 200) {
            EXPECT_EQ(response->body, body);   // byte for byte, CR LF included
            EXPECT_EQ(response->headers, L"Content-Type: text/html; charset=utf-8");
        } else {
            EXPECT_FALSE(response->has_body);
        }
    }
}

TEST_F(EngineTest, FailuresToCreateTheEngineFailTheBuildWithoutADialog) {
    // A dialog would block this test until its time-out; the ends below are
    // reached only without one.
    engine->environment_result = E_ACCESSDENIED;
    auto environment_failed = build();
    ASSERT_FALSE(environment_failed.ok());
    EXPECT_NE(environment_failed.error().description.find("environment"), std::string::npos)
        << environment_failed.error().description;
    EXPECT_EQ(FindWindowW(window_class, nullptr), nullptr);   // the window went again

    shell.reset();
    engine = std::make_unique<fake_engine::Engine>();
    engine->controller_result = E_FAIL;
    auto controller_failed = build();
    ASSERT_FALSE(controller_failed.ok());
    EXPECT_NE(controller_failed.error().description.find("controller"), std::string::npos)
        << controller_failed.error().description;
    EXPECT_EQ(FindWindowW(window_class, nullptr), nullptr);
}

}   // namespace
