#pragma once
// The fixture of the WebView2 backend's tests against the fake engine: a
// shell whose one window is built on a fresh fake engine, a Downloads folder
// of the test's own, and the backend's calls read back in order. At the end
// every reference the backend took on the engine's objects must be back and
// no call the fake does not model may have been made.

#include "default_handler.hpp"
#include "embedded_files.hpp"
#include "fake_engine/fake_engine.hpp"
#include "known_folders.hpp"
#include "navigation.hpp"
#include "running_shell.hpp"
#include "start_up_failure.hpp"
#include "text.hpp"

#include <shell/platform.hpp>

#include <gtest/gtest.h>

#include <imm.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <system_error>

namespace engine_test {

namespace fs = std::filesystem;
using fake_engine::calls;
using fake_engine::ComPtr;
using fake_engine::DownloadOperation;

constexpr wchar_t window_class[] = L"com.tavrinai.sorvel";
constexpr char page[] = "<!doctype html>\r\n<body>\r\nconnecting\r\n</body>\r\n";
// The program's connecting page, as it forwards to the portal.
constexpr char forwarding_page[] =
    "<!doctype html>\r\n<body>\r\nconnecting\r\n<script>location.replace(\"https://tavrinai.com/sorvel/?app=1\")"
    "</script></body>\r\n";
constexpr shell::win32::EmbeddedFile embedded[] = {
    {"/pages/index.html", {page, sizeof page - 1}},
    {"/pages/forward.html", {forwarding_page, sizeof forwarding_page - 1}}};

inline bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Delivers what is queued: the fake engine's completions, window messages.
inline void pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            continue;   // the shell's "last window closed"; there is no main loop to end
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Pumps the message loop, as the program's own loop would, until `done`
// holds or `limit` has passed; answers `done()`.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        pump();
        Sleep(10);
    }
    return true;
}

// Pumps the message loop for `span`, whatever happens meanwhile.
inline void pump_for(std::chrono::milliseconds span) {
    pump_until([] { return false; }, span);
}

struct Finished {
    std::optional<fs::path> path;
    bool success;
    bool kept_elsewhere;
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Wine's input-method layer enters a single-threaded apartment on
        // its own when a thread makes its first window. Nothing in the
        // engine's reference promises one: with it off, the shell must
        // enter the apartment itself, as on a Windows without it.
        ImmDisableIME(static_cast<DWORD>(-1));
        fake_engine::clear_log();
        shell::win32::register_embedded_files(embedded);
        WNDCLASSEXW window_type{.cbSize = sizeof(WNDCLASSEXW),
                                .lpfnWndProc = &shell::win32::TopLevelWindow::procedure,
                                .hInstance = GetModuleHandleW(nullptr),
                                .lpszClassName = window_class};
        RegisterClassExW(&window_type);   // once per process; later calls fail harmlessly
        // A folder of each test's own: what an earlier test left held (a
        // failed one stops before it waits for the engine to let go) cannot
        // stop this one from starting clean.
        static int tests_run = 0;
        downloads = fs::temp_directory_path() /
                    ("sorvel-engine-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++tests_run));
        std::error_code ignored;   // nothing is there but a former run's folder of the same name
        fs::remove_all(downloads, ignored);
        fs::create_directories(downloads);
        engine = std::make_unique<fake_engine::Engine>();
        // The shell's Downloads folder, for the sweep of a dead run's files.
        shell::win32::downloads_folder_lookup() = [this] { return std::optional<fs::path>(downloads); };
        // Every address whose road the window asks, as the program's check
        // once recorded them.
        shell::win32::road_asked() = [this](std::string_view address) { checked.emplace_back(address); };
        // What would reach the default browser is recorded instead.
        shell::win32::default_handler_launch() = [this](std::string_view address) {
            handed_out.emplace_back(address);
            return shell::Status{};
        };
        // A start-up failure's dialog and end are recorded instead of
        // blocking the test and ending its process.
        start_up_failure_dialog = shell::win32::start_up_failure_dialog();
        shell::win32::start_up_failure_dialog() = [this](HWND owner, const std::wstring& title,
                                                         const std::wstring& text, UINT style) {
            dialogs.push_back({owner, shell::win32::to_utf8(title), shell::win32::to_utf8(text), style});
        };
        start_up_failure_end = shell::win32::start_up_failure_end();
        shell::win32::start_up_failure_end() = [this](std::string_view product_name, const shell::Error& error) {
            given_up.push_back(std::string(product_name) + ": " + error.description);
        };
    }

    void TearDown() override {
        close();
        shell::win32::default_handler_launch() = nullptr;
        shell::win32::road_asked() = nullptr;
        shell::win32::start_up_failure_dialog() = start_up_failure_dialog;
        shell::win32::start_up_failure_end() = start_up_failure_end;
        shell::win32::downloads_folder_lookup() = shell::win32::known_downloads_folder;
        shell.reset();
        engine.reset();
        pump();
        // Every reference the backend took on the engine's objects is back.
        EXPECT_EQ(fake_engine::live_objects(), 0);
        EXPECT_EQ(fake_engine::unexpected_calls(), std::vector<std::string>{});
        // Whatever the test's outcome, the program lets go of the files of
        // its ended downloads once the engine has (common/download_leftovers.hpp),
        // from its message loop: pumped here until the folder goes.
        std::error_code held;
        const bool removed = pump_until(
            [&] {
                fs::remove_all(downloads, held);
                return !held;
            },
            std::chrono::seconds(5));
        EXPECT_TRUE(removed) << downloads << ": " << held.message();
    }

    shell::WindowDescription description() {
        shell::WindowDescription described{
            .label = "main",
            .first_address = *url::parse(first_address),
            .title = "Sorvel",
            .inner_size = shell::LogicalSize{1280, 800},
        };
        described.document_start_scripts.push_back({"window.__tvTest = 1;", true});
        // As the program's list: the portal's host only; every other web
        // address goes to the default browser, and an address of another
        // scheme is the web view's own to deal with.
        described.allowed_hosts = shell::AllowedHosts{{"tavrinai.com"}, {}};
        described.download_handler = [this](shell::Webview& webview, const shell::DownloadEvent& event) {
            if (auto* requested = std::get_if<shell::DownloadRequested>(&event)) {
                requested->destination = downloads / requested->destination.filename();
                (void)webview.evaluate_script("started()");
            } else {
                const auto& finished = std::get<shell::DownloadFinished>(event);
                ended.push_back({finished.path, finished.success, finished.kept_elsewhere});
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
        context.pages = pages;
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

    // What build() gives the shell; a test may change them before.
    std::string first_address = "https://tavrinai.com/sorvel/?app=1";
    shell::PageTable pages = {{"/", "/pages/index.html"}, {"/index.html", "/pages/index.html"}};
    fs::path downloads;
    std::unique_ptr<fake_engine::Engine> engine;
    std::unique_ptr<shell::RunningShell> shell;
    HWND window = nullptr;
    std::vector<std::string> checked;
    std::vector<std::string> handed_out;   // to the default browser, past the hand-off limit
    std::vector<Finished> ended;
    struct Dialog {
        HWND owner;
        std::string title;
        std::string text;
        UINT style;
    };
    std::vector<Dialog> dialogs;         // start-up failures shown
    std::vector<std::string> given_up;   // "<product>: <report>", where the program would end
    shell::win32::FailureDialog start_up_failure_dialog;
    shell::win32::FailureEnd start_up_failure_end;
};

}   // namespace engine_test
