// The main frame's navigations as the engine raises them: redirects under
// the navigation's own id, child frames on an event of their own, an event
// whose address cannot be read, and new-window requests with what the opener
// is given back.

#include "engine_fixture.hpp"

#include "hand_off_limit.hpp"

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

}   // namespace
