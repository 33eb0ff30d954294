// The making of the web engine at start and after its browser process
// ended, against the fake engine: what fails is tried again where it may
// pass, and what stays failed is shown to the student before the program
// ends; a second window shares the first one's user data folder.

#include "engine_fixture.hpp"

#include "common/arabic_texts.hpp"

namespace {

using namespace engine_test;
using namespace std::chrono_literals;
namespace texts = shell::texts;

std::size_t count(const std::vector<std::string>& list, const std::string& entry) {
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), entry));
}

bool says(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Every failure of either step but a missing runtime (whose dialog is its
// own) ends the build with the dialog of its cause, after the attempts the
// start-up rule allows it.
TEST_F(EngineTest, ShowsWhatCouldNotStartAndWhatToDoForEachFailureThenFailsTheBuild) {
    struct Case {
        const char* name;
        bool controller;   // the step that fails: the controller's, or the environment's
        HRESULT code;
        std::string_view advice;
        int environments;   // made in all: 1, or 1 and 4 more attempts
    };
    const Case cases[] = {
        {"folder in use", false, HRESULT_FROM_WIN32(ERROR_INVALID_STATE), texts::start_up_failure_folder_in_use, 5},
        {"folder in use (controller)", true, HRESULT_FROM_WIN32(ERROR_INVALID_STATE),
         texts::start_up_failure_folder_in_use, 5},
        {"too many runtime versions", false, HRESULT_FROM_WIN32(ERROR_DISK_FULL), texts::start_up_failure_disk_full, 1},
        {"runtime uninstalled", false, HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED),
         texts::start_up_failure_runtime_uninstalled, 1},
        {"folder access denied", false, E_ACCESSDENIED, texts::start_up_failure_folder_denied, 1},
        {"a file in the folder's place", false, HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
         texts::start_up_failure_folder_denied, 1},
        {"engine failed", false, E_FAIL, texts::start_up_failure_engine_failed, 5},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        engine = std::make_unique<fake_engine::Engine>();
        (one.controller ? engine->controller_result : engine->environment_result) = one.code;
        dialogs.clear();
        auto failed = build();
        ASSERT_FALSE(failed.ok());
        EXPECT_NE(failed.error().description.find(one.controller ? "controller" : "environment"), std::string::npos)
            << failed.error().description;
        EXPECT_EQ(engine->environments_made, one.environments);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].title, texts::start_up_failure_title);
        EXPECT_TRUE(says(dialogs[0].text, texts::start_up_failure_intro)) << dialogs[0].text;
        EXPECT_TRUE(says(dialogs[0].text, one.advice)) << dialogs[0].text;
        const bool links = one.advice == texts::start_up_failure_runtime_uninstalled ||
                           one.advice == texts::start_up_failure_engine_failed;
        EXPECT_EQ(says(dialogs[0].text, texts::start_up_failure_runtime_link), links) << dialogs[0].text;
        // Right to left, an error, and only to be dismissed.
        EXPECT_EQ(dialogs[0].style, UINT{MB_OK | MB_ICONERROR | MB_RTLREADING | MB_RIGHT});
        EXPECT_EQ(FindWindowW(window_class, nullptr), nullptr);   // the window went after it
        EXPECT_EQ(given_up, std::vector<std::string>{});          // the build's failure ends the program
        shell.reset();
        pump();
    }
}

// Two windows on one user data folder share its browser process when their
// options are the same; the one made while the other's browser process
// ends waits until it let the folder go.
TEST_F(EngineTest, SharesTheFolderWithTheSameOptionsAndWaitsForOneThatIsEnding) {
    ASSERT_TRUE(build().ok());
    const std::wstring folder = engine->user_data_folder;
    const std::wstring options = engine->options_compared;
    close();
    shell.reset();
    engine = std::make_unique<fake_engine::Engine>();   // the first one let its folder go

    // Another process's browser process, with the same options: joined.
    fake_engine::UserDataFolder other;
    ASSERT_HRESULT_SUCCEEDED(other.join(folder, options, false));
    ASSERT_TRUE(build().ok());
    EXPECT_EQ(engine->environments_made, 1);
    EXPECT_EQ(dialogs.size(), 0u);
    EXPECT_TRUE(pump_until([&] { return !engine->web_view->source.empty(); }, 2s));
    close();
    shell.reset();
    other.release();

    // With other options: never joined, and the student is told to close the
    // other windows.
    engine = std::make_unique<fake_engine::Engine>();
    ASSERT_HRESULT_SUCCEEDED(other.join(folder, options + L" --lang=en", false));
    EXPECT_FALSE(build().ok());
    EXPECT_EQ(engine->environments_made, 5);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(says(dialogs[0].text, texts::start_up_failure_folder_in_use)) << dialogs[0].text;
    shell.reset();
    other.release();
    dialogs.clear();

    // Ending, and gone some 0.6 s later: the window comes up once it went.
    engine = std::make_unique<fake_engine::Engine>();
    ASSERT_HRESULT_SUCCEEDED(other.join(folder, options, false));
    other.mark_ending();
    engine->post_after(600ms, [&] { other.release(); });
    auto built = build();
    ASSERT_TRUE(built.ok()) << built.error().description;
    EXPECT_EQ(engine->environments_made, 3);   // at 0, 0.25 and 0.75 s
    EXPECT_EQ(dialogs.size(), 0u);
    EXPECT_TRUE(pump_until([&] { return !engine->web_view->source.empty(); }, 2s));
}

// After the browser process ended, the new web view is made only once the
// engine says the folder is free, whichever of its two events comes first;
// an engine too old to say so is tried until the folder is. Full screen
// goes with the old view.
TEST_F(EngineTest, MakesTheNewWebViewOnceTheEndedBrowserProcessLetItsFolderGo) {
    enum class Order { ProcessFailedFirst, FolderReleasedFirst, NoReleaseEvent };
    for (const Order order : {Order::ProcessFailedFirst, Order::FolderReleasedFirst, Order::NoReleaseEvent}) {
        SCOPED_TRACE(static_cast<int>(order));
        engine = std::make_unique<fake_engine::Engine>();
        engine->holds_folder_after_browser_exit = true;
        engine->without_browser_process_exited = order == Order::NoReleaseEvent;
        ASSERT_TRUE(build().ok());
        ASSERT_TRUE(pump_until([&] { return engine->web_view->source == L"https://tavrinai.com/sorvel/?app=1"; }, 2s));
        engine->web_view->fire_full_screen(true);
        pump();
        const auto* top = reinterpret_cast<shell::win32::TopLevelWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        ASSERT_TRUE(top->is_full_screen());

        const ComPtr<fake_engine::WebView> old_view = engine->web_view;
        const std::size_t before = calls().size();
        if (order == Order::FolderReleasedFirst) {
            engine->folder_hold.mark_ending();
            engine->release_user_data_folder();
            engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        } else {
            engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
            engine->post_after(400ms, [this] { engine->release_user_data_folder(); });
        }
        EXPECT_FALSE(top->is_full_screen());
        ASSERT_TRUE(pump_until(
            [&] { return engine->web_view.Get() != old_view.Get() && !engine->web_view->source.empty(); }, 5s));
        const std::vector<std::string> remade = calls_from(before);
        EXPECT_EQ(count(remade, "Navigate https://tavrinai.com/sorvel/?app=1"), 1u);
        if (order != Order::NoReleaseEvent) {
            // Made once, after the event.
            const auto released = std::find(remade.begin(), remade.end(), "BrowserProcessExited");
            EXPECT_EQ(std::count(released, remade.end(), "CreateEnvironment"), 1);
            EXPECT_EQ(std::count(remade.begin(), released, "CreateEnvironment"), 0);
        }
        EXPECT_FALSE(top->is_full_screen());
        EXPECT_EQ(dialogs.size(), 0u);
        EXPECT_EQ(given_up, std::vector<std::string>{});
        close();
        shell.reset();
        pump();
    }
}

// A web view that cannot be made again is tried as often as at start; then
// the student is told, and the program ends as a start that failed.
TEST_F(EngineTest, TriesAFailedRemakeAgainThenShowsTheStartUpFailureAndEnds) {
    ASSERT_TRUE(build().ok());
    pump();
    // Two failures, then it starts.
    engine->next_environment_results = {E_FAIL, E_FAIL};
    engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    ASSERT_TRUE(pump_until([&] { return engine->environments_made == 4 && !engine->web_view->source.empty(); }, 5s));
    EXPECT_EQ(dialogs.size(), 0u);

    // For good.
    engine->environment_result = HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
    engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    ASSERT_TRUE(pump_until([&] { return !given_up.empty(); }, 5s));
    EXPECT_EQ(engine->environments_made, 5);   // not a failure a new attempt helps
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].owner, window);
    EXPECT_TRUE(says(dialogs[0].text, texts::start_up_failure_runtime_uninstalled)) << dialogs[0].text;
    ASSERT_EQ(given_up.size(), 1u);
    EXPECT_TRUE(given_up[0].starts_with("Sorvel: the web view's environment could not be created")) << given_up[0];

    // Tried as often as at start.
    close();
    shell.reset();
    engine = std::make_unique<fake_engine::Engine>();
    dialogs.clear();
    given_up.clear();
    ASSERT_TRUE(build().ok());
    pump();
    engine->environment_result = E_FAIL;
    engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    ASSERT_TRUE(pump_until([&] { return !given_up.empty(); }, 8s));
    EXPECT_EQ(engine->environments_made, 6);   // the first, then 1 and 4 more
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(says(dialogs[0].text, texts::start_up_failure_engine_failed)) << dialogs[0].text;
}

}   // namespace
