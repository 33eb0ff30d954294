// The WebView2 backend against a fake engine (fake_engine/): the real engine
// cannot run here, so these tests drive the backend through the SDK's own
// interfaces, in the order the engine raises its events, and read back every
// call it makes. What they cannot show is how the real runtime answers.

#include "engine_fixture.hpp"

namespace {

using namespace engine_test;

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
