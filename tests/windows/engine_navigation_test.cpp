// The main frame's navigations as the engine raises them: redirects under
// the navigation's own id, child frames on an event of their own, an event
// whose address cannot be read, and new-window requests with what the opener
// is given back.

#include "engine_fixture.hpp"

#include "common/hand_off_limit.hpp"

#include <chrono>

namespace {

using namespace engine_test;
using namespace std::chrono_literals;
using fake_engine::OpenerGets;
using fake_engine::WebView;

class NavigationTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(build().ok());
        pump();   // the first address loads
        view = engine->web_view.Get();
        checked.clear();
        // The hand-off limit is the process's: earlier tests' hand-offs
        // leave its window first.
        Sleep(static_cast<DWORD>(
            std::chrono::duration_cast<std::chrono::milliseconds>(shell::HandOffLimit::window).count() + 100));
    }

    WebView* view = nullptr;
};

// The real engine raises NavigationStarting again for a redirect, with the
// navigation id it let through a moment ago: the redirect's target is
// checked all the same. The portal's sign-in sending the student to an
// outside host: asked once about each address, cancelled, handed to the
// browser once, and the window stays on its page with nothing of its own
// in place of the cancelled load.
TEST_F(NavigationTest, ARedirectUnderTheSameIdIsCheckedAgain) {
    const std::wstring before = view->source;
    const std::vector<std::wstring> history = view->history;
    const std::size_t calls_before = calls().size();
    view->navigate_by_page_redirected(L"https://tavrinai.com/sorvel/sign-in", L"https://accounts.example.net/login");
    pump_for(300ms);
    EXPECT_EQ(checked,
              (std::vector<std::string>{"https://tavrinai.com/sorvel/sign-in", "https://accounts.example.net/login"}));
    EXPECT_EQ(handed_out, std::vector<std::string>{"https://accounts.example.net/login"});
    const std::vector<std::string> made = calls_from(calls_before);
    EXPECT_TRUE(contains(made, "NavigationStarting.put_Cancel 1"));
    EXPECT_EQ(view->source, before);
    EXPECT_EQ(view->history, history);
    EXPECT_FALSE(std::any_of(made.begin(), made.end(), [](const std::string& call) {
        return call.starts_with("Navigate ") || call.starts_with("ExecuteScript ");
    }));

    // A redirect inside the portal goes on, and completes under its id.
    view->navigate_by_page_redirected(L"https://tavrinai.com/sorvel/old", L"https://tavrinai.com/sorvel/new");
    ASSERT_TRUE(pump_until([&] { return view->source == L"https://tavrinai.com/sorvel/new"; }, 2s));
    EXPECT_EQ(handed_out.size(), 1u);
}

// Without its address a navigation cannot be checked: it is refused, not
// let through unchecked.
TEST_F(NavigationTest, ANavigationWhoseAddressCannotBeReadIsRefused) {
    view->next_uri_result = E_OUTOFMEMORY;
    auto unread = view->fire_navigation_starting(L"https://example.org/unchecked");
    EXPECT_TRUE(unread->cancel);
    EXPECT_TRUE(handed_out.empty());
    // The next one is read and checked again as usual.
    auto next = view->fire_navigation_starting(L"https://tavrinai.com/sorvel/next");
    EXPECT_FALSE(next->cancel);
}

// Each road of an address at NavigationStarting: the window's addresses go
// on, an outside one goes to the browser, another scheme is left to the
// engine's own dialog, and file: and data: never become the window's
// document, as on Linux.
TEST_F(NavigationTest, EachAddressTakesItsRoadAtNavigationStarting) {
    struct Case {
        const wchar_t* address;
        bool cancelled;
        bool handed_out;
    };
    const Case cases[] = {
        {L"https://tavrinai.com/sorvel/lesson", false, false},
        {L"https://sorvel.localhost/", false, false},
        {L"about:blank", false, false},
        {L"https://example.org/help", true, true},
        {L"mailto:teacher@tavrinai.com", false, false},
        {L"file:///C:/Windows/win.ini", true, false},
        {L"data:text/html,<p>x</p>", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shell::win32::to_utf8(c.address));
        const std::size_t handed_before = handed_out.size();
        auto started = view->fire_navigation_starting(c.address);
        EXPECT_EQ(started->cancel, c.cancelled);
        EXPECT_EQ(handed_out.size() - handed_before, c.handed_out ? 1u : 0u);
    }
}

// A child frame's navigation (a video player, an embedded form of another
// site) raises the frame's own event: the window's check is for the page
// itself and is never asked, nothing is cancelled or handed out, and the
// frame's document gets the document-start scripts as the engine runs them.
TEST_F(NavigationTest, FrameNavigationsAreNotTheMainFramesCheck) {
    auto frame = view->fire_frame_navigation("video frame", L"https://player.example.com/embed/1");
    EXPECT_FALSE(frame->cancel);
    EXPECT_TRUE(checked.empty());
    EXPECT_TRUE(handed_out.empty());
    EXPECT_TRUE(contains(view->documents_scripted, "video frame: 1"));
    EXPECT_EQ(view->source, L"https://tavrinai.com/sorvel/?app=1");
}

// Back, Forward and Reload are navigations of the main frame like any
// other: the engine raises NavigationStarting for each, so each goes through
// the check, and a reload the network cannot carry gets the Arabic page in
// the reloaded page's history entry.
TEST_F(NavigationTest, TheHistoryAndReloadGoThroughTheCheck) {
    const std::wstring first = view->source;
    const std::wstring lesson = L"https://tavrinai.com/sorvel/lesson";
    view->navigate_by_page(lesson);
    ASSERT_TRUE(pump_until([&] { return view->source == lesson; }, 2s));
    checked.clear();
    ASSERT_HRESULT_SUCCEEDED(view->GoBack());
    ASSERT_TRUE(pump_until([&] { return view->source == first; }, 2s));
    ASSERT_HRESULT_SUCCEEDED(view->GoForward());
    ASSERT_TRUE(pump_until([&] { return view->source == lesson; }, 2s));
    EXPECT_EQ(checked,
              (std::vector<std::string>{"https://tavrinai.com/sorvel/?app=1", "https://tavrinai.com/sorvel/lesson"}));
    EXPECT_EQ(view->history, (std::vector<std::wstring>{first, lesson}));

    engine->unreachable[lesson] = COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED;
    ASSERT_HRESULT_SUCCEEDED(view->Reload());
    ASSERT_TRUE(
        pump_until([&] { return view->source.starts_with(L"https://sorvel.localhost/__tv/unreachable?"); }, 2s));
    EXPECT_EQ(checked.back(), "https://tavrinai.com/sorvel/lesson");
    EXPECT_EQ(view->history, (std::vector<std::wstring>{first, view->source}));
}

// window.open() without an address, then an address for the window it gave:
// the opener is given a real window (the engine's stand-in object would
// take no address, ever), never shown, and each address sent to it loads in
// this window through the check, or goes to the browser. A pop-up no click
// asked for opens nothing, and no request ever opens a window of the
// engine's own.
TEST_F(NavigationTest, APopUpGivenItsAddressLaterLoadsInTheWindowThroughTheCheck) {
    auto request = view->fire_new_window_requested(fake_engine::window_open_without_address);
    ASSERT_TRUE(pump_until([&] { return !request->deferred(); }, 2s));
    ASSERT_EQ(request->opener_gets(), OpenerGets::new_web_view);
    auto* stand_in = static_cast<WebView*>(request->new_window.Get());
    EXPECT_NE(stand_in, view);
    EXPECT_FALSE(engine->controller->visible);   // the stand-in's

    const std::wstring report = L"https://tavrinai.com/sorvel/report";
    view->opener_sets_location(*request.Get(), report);
    ASSERT_TRUE(pump_until([&] { return view->source == report; }, 2s));
    EXPECT_TRUE(contains(checked, "https://tavrinai.com/sorvel/report"));
    EXPECT_TRUE(stand_in->history.empty());   // nothing of it loads in the stand-in

    // Sent outside: to the browser, once; the window stays where it is.
    view->opener_sets_location(*request.Get(), L"https://example.org/help");
    // And not a web address: nothing.
    view->opener_sets_location(*request.Get(), L"javascript:alert(1)");
    pump_for(300ms);
    EXPECT_EQ(handed_out, std::vector<std::string>{"https://example.org/help"});
    EXPECT_EQ(view->source, report);

    // A second pop-up gets a stand-in of its own; the first one goes.
    ComPtr<fake_engine::Controller> first_controller = engine->controller;
    auto second = view->fire_new_window_requested(fake_engine::window_open_without_address);
    ASSERT_TRUE(pump_until([&] { return !second->deferred(); }, 2s));
    EXPECT_EQ(second->opener_gets(), OpenerGets::new_web_view);
    EXPECT_TRUE(first_controller->closed);

    // Nobody clicked: nothing opens, nothing is asked of the check.
    checked.clear();
    const std::size_t before = calls().size();
    for (const wchar_t* address : {fake_engine::window_open_without_address, L"https://tavrinai.com/sorvel/ad"}) {
        auto unasked = view->fire_new_window_requested(address, false);
        pump_for(200ms);
        EXPECT_EQ(unasked->opener_gets(), OpenerGets::testing_window);
    }
    EXPECT_TRUE(checked.empty());
    EXPECT_FALSE(
        std::any_of(calls().begin() + static_cast<std::ptrdiff_t>(before), calls().end(), [](const std::string& call) {
            return call.starts_with("Navigate ") || call == "CreateCoreWebView2Controller";
        }));
    EXPECT_TRUE(view->engine_prompts.empty());

    // The stand-in goes with the window.
    ComPtr<fake_engine::Controller> stand_in_controller = engine->controller;
    close();
    EXPECT_TRUE(stand_in_controller->closed);
}

}   // namespace
