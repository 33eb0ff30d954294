// The WebView2 backend against a fake engine (fake_engine/): the real engine
// cannot run here, so these tests drive the backend through the SDK's own
// interfaces, in the order the engine raises its events, and read back every
// call it makes. What they cannot show is how the real runtime answers.

#include "engine_fixture.hpp"
#include "local_origin.hpp"
// The program's first address, which must be of the origin served here.
#include "../../desktop/src/connecting_page.hpp"

#include <chrono>

namespace {

using namespace engine_test;
using namespace std::chrono_literals;

TEST_F(EngineTest, BuildsTheWebViewIntoTheWindowAndClosesItWithTheWindow) {
    ASSERT_TRUE(build().ok());
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    const std::string bounds = "put_Bounds 0,0," + std::to_string(client.right) + "," + std::to_string(client.bottom);

    // Everything is attached, and every script added and confirmed, before
    // the first address is loaded; then the web view takes the focus.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "CreateEnvironment",
                           "add_BrowserProcessExited",
                           "CreateCoreWebView2Controller",
                           bounds,
                           "put_IsVisible 1",
                           "Settings.put_AreDevToolsEnabled 0",
                           "Settings.put_AreHostObjectsAllowed 0",
                           "Settings.put_IsWebMessageEnabled 0",
                           "Settings.put_AreDefaultContextMenusEnabled 1",
                           "Settings.put_IsStatusBarEnabled 1",
                           "Settings.put_AreDefaultScriptDialogsEnabled 1",
                           "Settings.put_IsZoomControlEnabled 1",
                           "Settings.put_IsBuiltInErrorPageEnabled 1",
                           "Settings.put_AreBrowserAcceleratorKeysEnabled 1",
                           "add_NavigationStarting",
                           "add_NavigationCompleted",
                           "add_ContentLoading",
                           "add_NewWindowRequested",
                           "add_LaunchingExternalUriScheme",
                           "AddWebResourceRequestedFilter https://sorvel.localhost/* 0",
                           "add_WebResourceRequested",
                           "add_ProcessFailed",
                           "add_ContainsFullScreenElementChanged",
                           "add_ServerCertificateErrorDetected",
                           "get_Profile",
                           "Profile.GetNonDefaultPermissionSettings",
                           "add_PermissionRequested",
                           "add_BasicAuthenticationRequested",
                           "add_DownloadStarting",
                           "AddScriptToExecuteOnDocumentCreated 20",
                           "AddScriptToExecuteOnDocumentCreated completed",
                           "Navigate https://tavrinai.com/sorvel/?app=1",
                           "MoveFocus 0",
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
    for (const char* call : {"remove_NavigationStarting", "remove_NavigationCompleted", "remove_ContentLoading",
                             "remove_NewWindowRequested", "remove_WebResourceRequested",
                             "RemoveWebResourceRequestedFilter https://sorvel.localhost/* 0", "remove_ProcessFailed",
                             "remove_ContainsFullScreenElementChanged", "remove_ServerCertificateErrorDetected",
                             "remove_PermissionRequested", "remove_BasicAuthenticationRequested",
                             "remove_LaunchingExternalUriScheme", "remove_DownloadStarting", "Close"})
        EXPECT_TRUE(contains(teardown, call)) << call;
    EXPECT_EQ(engine->web_view->handler_count(), 0u);
    EXPECT_EQ(engine->environment->browser_process_exited.size(), 0u);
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
        const std::size_t before = calls().size();
        auto args = view.fire_navigation_starting(navigation.address, navigation.redirected);
        EXPECT_EQ(args->cancel, navigation.cancelled) << shell::win32::to_utf8(navigation.address);
        // Asked exactly once, so a refused address is handed out once.
        EXPECT_EQ(checked.size(), 1u);
        // The engine ends a cancelled navigation at once, as cancelled.
        EXPECT_EQ(contains(calls_from(before),
                           "NavigationCompleted 0 " + std::to_string(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED)),
                  navigation.cancelled)
            << shell::win32::to_utf8(navigation.address);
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

    pump();   // the popup loads
    // Only a web address may replace the page. The engine asks with
    // about:blank#blocked for a target it blocked; none of these is a page
    // the window would show, whatever the check says of its scheme (a
    // window.open() without an address is navigation_test's).
    for (const wchar_t* address : {
             fake_engine::blocked_new_window,
             L"",
             L"javascript:document.body.remove()",
             L"data:text/html,<h1>not the portal</h1>",
             L"file:///C:/Windows/win.ini",
             L"about:srcdoc",
             L"blob:https://tavrinai.com/0b1c2d3e",
         }) {
        before = calls().size();
        checked.clear();
        auto args = view.fire_new_window_requested(address);
        pump();
        EXPECT_TRUE(args->handled) << shell::win32::to_utf8(address);
        EXPECT_EQ(args->opener_gets(), fake_engine::OpenerGets::testing_window) << shell::win32::to_utf8(address);
        EXPECT_EQ(calls_from(before), std::vector<std::string>{"NewWindowRequested.put_Handled 1"})
            << shell::win32::to_utf8(address);
        EXPECT_TRUE(checked.empty()) << shell::win32::to_utf8(address);
    }
}

TEST_F(EngineTest, DocumentStartScriptsRunInEveryFrame) {
    ASSERT_TRUE(build().ok());
    pump();   // the first address loads
    auto& view = *engine->web_view.Get();
    view.fire_frame_document_created("video frame");
    // The engine has no main-frame-only form: a frame's document runs them too.
    EXPECT_EQ(view.documents_scripted, (std::vector<std::string>{"main: 1", "video frame: 1"}));
}

TEST_F(EngineTest, AppliesItsSettingsBeforeTheFirstNavigation) {
    ASSERT_TRUE(build().ok());
    EXPECT_EQ(engine->web_view->settings->put, (std::map<std::string, bool>{
                                                   {"AreDevToolsEnabled", false},
                                                   {"AreHostObjectsAllowed", false},
                                                   {"IsWebMessageEnabled", false},
                                                   {"AreDefaultContextMenusEnabled", true},
                                                   {"IsStatusBarEnabled", true},
                                                   {"AreDefaultScriptDialogsEnabled", true},
                                                   {"IsZoomControlEnabled", true},
                                                   {"IsBuiltInErrorPageEnabled", true},
                                                   {"AreBrowserAcceleratorKeysEnabled", true},
                                               }));
    // Settings take effect at the next navigation: every one is put before
    // the first address is loaded.
    const auto navigate = std::find(calls().begin(), calls().end(), "Navigate https://tavrinai.com/sorvel/?app=1");
    ASSERT_NE(navigate, calls().end());
    EXPECT_EQ(std::find_if(navigate, calls().end(),
                           [](const std::string& call) { return call.starts_with("Settings.put_"); }),
              calls().end());

    // A setting the engine refuses is a start-up failure that names it.
    for (const char* refused : {"AreDevToolsEnabled", "AreBrowserAcceleratorKeysEnabled"}) {
        close();
        shell.reset();
        fake_engine::clear_log();
        engine = std::make_unique<fake_engine::Engine>();
        engine->web_view->settings->refused = refused;
        auto failed = build();
        ASSERT_FALSE(failed.ok()) << refused;
        EXPECT_NE(failed.error().description.find(refused), std::string::npos) << failed.error().description;
        EXPECT_FALSE(contains(calls(), "Navigate https://tavrinai.com/sorvel/?app=1")) << refused;
        EXPECT_EQ(FindWindowW(window_class, nullptr), nullptr);
    }
}

TEST_F(EngineTest, MakesItsEnvironmentInASingleThreadedApartmentWithTheEnginesLanguage) {
    // The engine refuses to make an environment outside a single-threaded
    // apartment; the shell enters one itself.
    ASSERT_TRUE(build().ok());
    EXPECT_EQ(engine->language, L"ar");
    // The SDK's own default, "156.0.4314.35" for its version: digits and dots.
    EXPECT_FALSE(engine->target_browser_version.empty());
    EXPECT_EQ(engine->target_browser_version.find_first_not_of(L"0123456789."), std::wstring::npos)
        << shell::win32::to_utf8(engine->target_browser_version);

    // The apartment is the shell's: it goes with it.
    close();
    shell.reset();
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);

    // A thread someone else put into a multithreaded apartment cannot hold
    // the engine: the build fails, saying so, and the apartment is left as
    // it was.
    ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    engine = std::make_unique<fake_engine::Engine>();
    auto refused = build();
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().description.find("multithreaded"), std::string::npos) << refused.error().description;
    EXPECT_EQ(FindWindowW(window_class, nullptr), nullptr);
    shell.reset();
    ASSERT_HRESULT_SUCCEEDED(CoGetApartmentType(&type, &qualifier));
    EXPECT_EQ(type, APTTYPE_MTA);
    CoUninitialize();
}

TEST_F(EngineTest, MakesANewWebViewWhenTheBrowserProcessExits) {
    ASSERT_TRUE(build().ok());
    pump();   // the first address loads
    ComPtr<fake_engine::WebView> first_view = engine->web_view;
    ComPtr<fake_engine::Controller> first_controller = engine->controller;
    auto& view = *first_view.Get();
    const std::size_t first_handlers = view.handler_count();

    // What the window keeps: the last main-frame address the check let
    // through and that finished loading.
    auto lesson = view.fire_navigation_starting(L"https://tavrinai.com/sorvel/lesson");
    view.fire_navigation_completed(lesson->navigation_id, true);
    auto outside = view.fire_navigation_starting(L"https://example.org/article");   // refused: never loads
    EXPECT_TRUE(outside->cancel);
    auto unreachable = view.fire_navigation_starting(L"https://tavrinai.com/sorvel/offline");
    view.fire_navigation_completed(unreachable->navigation_id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    auto moved = view.fire_navigation_starting(L"https://tavrinai.com/sorvel/old");
    view.fire_navigation_starting(L"https://tavrinai.com/sorvel/new", true, moved->navigation_id);
    view.fire_navigation_completed(moved->navigation_id, true);
    auto unfinished = view.fire_navigation_starting(L"https://tavrinai.com/sorvel/slow");
    (void)unfinished;   // still loading when the engine goes

    std::size_t before = calls().size();
    view.fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    pump();
    std::vector<std::string> remade = calls_from(before);

    // A new environment, a new controller in the same window, everything
    // attached again, and the kept address loaded.
    EXPECT_EQ(engine->environments_made, 2);
    EXPECT_NE(engine->controller.Get(), first_controller.Get());
    EXPECT_TRUE(first_controller->closed);
    EXPECT_EQ(engine->parent, window);
    EXPECT_EQ(engine->web_view->settings->put, first_view->settings->put);
    EXPECT_EQ(engine->web_view->handler_count(), first_handlers);
    EXPECT_EQ(engine->web_view->scripts, first_view->scripts);
    EXPECT_TRUE(contains(remade, "Navigate https://tavrinai.com/sorvel/new"));
    EXPECT_EQ(std::count_if(remade.begin(), remade.end(),
                            [](const std::string& call) { return call.starts_with("Navigate "); }),
              1);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(engine->controller->bounds.right, client.right);
    EXPECT_EQ(engine->controller->bounds.bottom, client.bottom);
    EXPECT_TRUE(engine->controller->visible);

    // The new web view is the window's: its events reach the window, and it
    // closes with it.
    checked.clear();
    engine->web_view->fire_navigation_starting(L"https://example.org/elsewhere");
    EXPECT_EQ(checked, std::vector<std::string>{"https://example.org/elsewhere"});
    close();
    EXPECT_TRUE(engine->controller->closed);
    EXPECT_EQ(engine->web_view->handler_count(), 0u);
}

TEST_F(EngineTest, MakesANewWebViewOnTheFirstAddressWhenNothingLoadedYet) {
    ASSERT_TRUE(build().ok());
    // The engine goes before the first address finished loading.
    const std::size_t before = calls().size();
    engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    pump();
    std::vector<std::string> remade = calls_from(before);
    EXPECT_EQ(engine->environments_made, 2);
    EXPECT_TRUE(contains(remade, "Navigate https://tavrinai.com/sorvel/?app=1"));
}

// The program opens on its connecting page, of the shell's local origin,
// which forwards to the portal: both go through the check, which lets the
// local origin in, and the forward takes the page's history entry. Made
// again after the browser process ended, before or after the forward, the
// window still lands on the portal.
TEST_F(EngineTest, OpensOnTheConnectingPageWhichForwardsThroughTheCheck) {
    EXPECT_EQ(sorvel::CONNECTING_PAGE_URL, std::string(shell::local_origin) + "/");
    const std::wstring portal = L"https://tavrinai.com/sorvel/?app=1";
    for (const bool forwarded_first : {true, false}) {
        SCOPED_TRACE(forwarded_first ? "the engine ends after the forward" : "the engine ends before any load");
        first_address = sorvel::CONNECTING_PAGE_URL;
        pages = {{"/", "/pages/forward.html"}};
        ASSERT_TRUE(build().ok());
        if (forwarded_first) {
            ASSERT_TRUE(pump_until([&] { return engine->web_view->source == portal; }, 2s));
            EXPECT_EQ(checked,
                      (std::vector<std::string>{"https://sorvel.localhost/", "https://tavrinai.com/sorvel/?app=1"}));
            EXPECT_EQ(handed_out, std::vector<std::string>{});
            EXPECT_EQ(engine->web_view->history, std::vector<std::wstring>{portal});
        }
        engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        ASSERT_TRUE(
            pump_until([&] { return engine->environments_made == 2 && engine->web_view->source == portal; }, 2s));
        EXPECT_EQ(engine->web_view->history, std::vector<std::wstring>{portal});
        EXPECT_EQ(handed_out, std::vector<std::string>{});
        close();
        shell.reset();
        pump();
        engine = std::make_unique<fake_engine::Engine>();
        checked.clear();
    }
}

// The window paints its stand-in from the start, and the web view starts
// transparent over it (through the engine's variable, read as the
// environment is made), so that the stand-in shows until the connecting page
// paints the same. Once the portal's navigation starts, the stand-in ends
// for good and the web view turns white: a web view made again starts
// white. A web view that cannot be made again ends the stand-in too.
TEST_F(EngineTest, ShowsItsStandInThroughTheWebViewUntilTheWebsDocumentStarts) {
    constexpr COREWEBVIEW2_COLOR transparent{.A = 0, .R = 0, .G = 0, .B = 0};
    constexpr COREWEBVIEW2_COLOR white{.A = 255, .R = 255, .G = 255, .B = 255};
    auto same = [](COREWEBVIEW2_COLOR a, COREWEBVIEW2_COLOR b) {
        return a.A == b.A && a.R == b.R && a.G == b.G && a.B == b.B;
    };
    // The window object, as its procedure keeps it.
    auto shows_stand_in = [this] {
        const auto* top = reinterpret_cast<shell::win32::TopLevelWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return top != nullptr && top->shows_stand_in();
    };
    const std::wstring portal = L"https://tavrinai.com/sorvel/?app=1";
    first_address = sorvel::CONNECTING_PAGE_URL;
    pages = {{"/", "/pages/forward.html"}};
    ASSERT_TRUE(build().ok());
    EXPECT_TRUE(shows_stand_in());
    EXPECT_TRUE(same(engine->controller->default_background, transparent));
    ASSERT_TRUE(pump_until([&] { return engine->web_view->source == portal; }, 2s));
    EXPECT_FALSE(shows_stand_in());
    EXPECT_TRUE(same(engine->controller->default_background, white));
    EXPECT_TRUE(contains(calls(), "put_DefaultBackgroundColor 255,255,255,255"));

    engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    ASSERT_TRUE(pump_until([&] { return engine->environments_made == 2 && engine->web_view->source == portal; }, 2s));
    EXPECT_FALSE(shows_stand_in());
    EXPECT_TRUE(same(engine->controller->default_background, white));
    close();
    shell.reset();
    pump();

    // The engine ends before anything of the web started, and cannot be
    // made again: the window stays, without a stand-in that says it connects.
    engine = std::make_unique<fake_engine::Engine>();
    pages = {{"/", "/pages/index.html"}};
    ASSERT_TRUE(build().ok());
    EXPECT_TRUE(shows_stand_in());
    engine->environment_result = E_FAIL;
    engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    // Once the attempts of the start-up rule are over.
    ASSERT_TRUE(pump_until([&] { return !given_up.empty(); }, 6s));
    EXPECT_FALSE(shows_stand_in());
}

TEST_F(EngineTest, ReloadsAPageWhoseProcessFailedOnceAMinute) {
    ASSERT_TRUE(build().ok());
    pump();
    auto& view = *engine->web_view.Get();
    struct Case {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        bool reloaded;
    };
    for (const Case& failure : {
             // A page that stops responding is never reloaded by itself
             // (engine_process_test.cpp), nor counts as a failure.
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, false},
             // The first exit of the page's process reloads it.
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, true},
             // Another within the minute is left to the student, on the
             // engine's own error page and its reload button.
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, false},
             // Other processes: the engine's own affair.
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, false},
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, false},
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED, false},
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, false},
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED, false},
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED, false},
             Case{COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, false},
         }) {
        const std::size_t before = calls().size();
        view.fire_process_failed(failure.kind);
        pump();
        const std::vector<std::string> after = calls_from(before);
        EXPECT_EQ(contains(after, "Reload"), failure.reloaded) << failure.kind;
        // The web view stays: none of these closes it.
        EXPECT_FALSE(contains(after, "CreateEnvironment")) << failure.kind;
        EXPECT_FALSE(contains(after, "Close")) << failure.kind;
    }
    EXPECT_EQ(engine->environments_made, 1);
}

TEST_F(EngineTest, FollowsThePagesFullScreenElementOnItsMonitor) {
    ASSERT_TRUE(build().ok());
    auto& view = *engine->web_view.Get();
    const LONG_PTR framed_style = GetWindowLongPtrW(window, GWL_STYLE);
    RECT framed{};
    GetWindowRect(window, &framed);
    MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));

    // A video's full-screen button: the whole monitor, without a frame.
    view.fire_full_screen(true);
    pump();
    const LONG_PTR full_style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(full_style & WS_POPUP);
    EXPECT_FALSE(full_style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
    RECT full{};
    GetWindowRect(window, &full);
    EXPECT_TRUE(EqualRect(&full, &monitor.rcMonitor))
        << full.left << "," << full.top << "," << full.right << "," << full.bottom;
    const RECT& bounds = engine->controller->bounds;
    EXPECT_EQ(bounds.right - bounds.left, monitor.rcMonitor.right - monitor.rcMonitor.left);
    EXPECT_EQ(bounds.bottom - bounds.top, monitor.rcMonitor.bottom - monitor.rcMonitor.top);

    // And back to the window it was.
    view.fire_full_screen(false);
    pump();
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE), framed_style);
    RECT back{};
    GetWindowRect(window, &back);
    EXPECT_TRUE(EqualRect(&back, &framed)) << back.left << "," << back.top << "," << back.right << "," << back.bottom;
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(engine->controller->bounds.right, client.right);
    EXPECT_EQ(engine->controller->bounds.bottom, client.bottom);
}

TEST_F(EngineTest, HidesTheWebViewWhileTheWindowIsMinimised) {
    ASSERT_TRUE(build().ok());
    const RECT shown = engine->controller->bounds;

    std::size_t before = calls().size();
    ShowWindow(window, SW_MINIMIZE);
    pump();
    std::vector<std::string> minimised = calls_from(before);
    EXPECT_TRUE(contains(minimised, "put_IsVisible 0"));
    EXPECT_TRUE(contains(minimised,
                         "put_MemoryUsageTargetLevel " + std::to_string(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW)));
    // Hidden, not squeezed to nothing: the size stays for the restore.
    EXPECT_FALSE(contains(minimised, "put_Bounds 0,0,0,0"));
    EXPECT_TRUE(EqualRect(&engine->controller->bounds, &shown));

    before = calls().size();
    ShowWindow(window, SW_RESTORE);
    pump();
    std::vector<std::string> restored = calls_from(before);
    EXPECT_TRUE(contains(restored, "put_IsVisible 1"));
    EXPECT_TRUE(contains(restored, "put_MemoryUsageTargetLevel " +
                                       std::to_string(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL)));
    EXPECT_TRUE(engine->controller->visible);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(engine->controller->bounds.right, client.right);
    EXPECT_EQ(engine->controller->bounds.bottom, client.bottom);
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

TEST_F(EngineTest, FailuresToCreateTheEngineFailTheBuild) {
    // Their dialogs are recorded (engine_start_up_test.cpp).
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
