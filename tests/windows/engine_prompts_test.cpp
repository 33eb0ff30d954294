// Who may set off a question or another application through the engine:
// launches of other applications go through the program's one hand-off
// limit, and only a document of an address the window keeps may have the
// engine ask the student for a permission or a password; everything else is
// refused without a question.

#include "engine_fixture.hpp"

#include "hand_off_limit.hpp"

#include <chrono>

namespace {

using namespace engine_test;
using fake_engine::WebView;

// The limit is the program's, shared by every hand-off of the process: a
// test of it starts once earlier tests' hand-offs have left its window.
void wait_out_the_hand_off_limit() {
    Sleep(static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(shell::HandOffLimit::window).count() + 100));
}

TEST_F(EngineTest, EveryHandOffGoesThroughTheOneLimit) {
    ASSERT_TRUE(build().ok());
    pump();
    WebView& view = *engine->web_view.Get();
    wait_out_the_hand_off_limit();

    // A page that sets off a flood at once: outside links and pop-ups for
    // the browser, application links for the engine's own dialog. The first
    // few go out, whichever way; the rest go nowhere, application links
    // cancelled before any dialog.
    struct Case {
        enum { link, pop_up, application } way;
        const wchar_t* address;
    };
    const Case flood[] = {
        {Case::link, L"https://example.org/1"},   {Case::application, L"mailto:a@example.org"},
        {Case::pop_up, L"https://example.org/2"}, {Case::application, L"tel:+20123"},
        {Case::link, L"https://example.org/3"},   {Case::application, L"zoommtg://join?id=1"},
        {Case::pop_up, L"https://example.org/4"}, {Case::application, L"ms-teams://meet"},
        {Case::link, L"https://example.org/5"},   {Case::application, L"mailto:b@example.org"},
    };
    std::size_t cancelled = 0;
    for (const Case& c : flood) {
        if (c.way == Case::link) {
            EXPECT_TRUE(view.fire_navigation_starting(c.address)->cancel);
        } else if (c.way == Case::pop_up) {
            EXPECT_TRUE(view.fire_new_window_requested(c.address)->handled);
        } else {
            cancelled += view.fire_external_uri_scheme_navigation(c.address, L"https://tavrinai.com")->cancel ? 1 : 0;
        }
    }
    EXPECT_EQ(handed_out, (std::vector<std::string>{"https://example.org/1", "https://example.org/2"}));
    EXPECT_EQ(view.engine_prompts, std::vector<std::string>{"launch mailto:a@example.org"});
    EXPECT_EQ(cancelled, 4u);
    EXPECT_EQ(handed_out.size() + view.engine_prompts.size(), shell::HandOffLimit::launches);

    // Once the window has passed, the next one goes out again.
    wait_out_the_hand_off_limit();
    auto later = view.fire_external_uri_scheme_navigation(L"mailto:later@example.org", L"https://tavrinai.com");
    EXPECT_FALSE(later->cancel);
    EXPECT_EQ(view.engine_prompts.back(), "launch mailto:later@example.org");
    view.fire_navigation_starting(L"https://example.org/later");
    EXPECT_EQ(handed_out.back(), "https://example.org/later");
}

// Permission requests by kind, from a document of the portal and from
// anything else: the portal's go to the engine's own prompt, in the
// engine's language; everything else, and every kind the window never
// grants, is refused without a question and without touching the profile.
TEST_F(EngineTest, OnlyTheWindowsOwnDocumentsMayAskForPermissions) {
    ASSERT_TRUE(build().ok());
    pump();
    WebView& view = *engine->web_view.Get();

    struct Case {
        COREWEBVIEW2_PERMISSION_KIND kind;
        bool portal_may_ask;
    };
    const Case cases[] = {
        {COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, true},
        {COREWEBVIEW2_PERMISSION_KIND_CAMERA, true},
        {COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, true},
        {COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, true},
        {COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS, true},
        {COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY, true},
        {COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE, true},
        // What the window refuses every page, its own included.
        {COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, false},
        {COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS, false},
        {COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE, false},
        {COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS, false},
        {COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES, false},
        {COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT, false},
        {COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, false},
        {static_cast<COREWEBVIEW2_PERMISSION_KIND>(99), false},   // a kind of a later runtime
    };
    const std::wstring portal = L"https://tavrinai.com";
    const std::wstring others[] = {
        L"https://example.org",           // an embedded site
        L"http://tavrinai.com.example",   // a look-alike host
        L"https://sorvel.localhost",      // the program's own pages ask for nothing
        L"null",                          // an opaque origin
        L"",
    };
    int checked_cases = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        view.engine_prompts.clear();
        auto asked = view.fire_permission_requested(portal, c.kind);
        EXPECT_EQ(asked->state,
                  c.portal_may_ask ? COREWEBVIEW2_PERMISSION_STATE_DEFAULT : COREWEBVIEW2_PERMISSION_STATE_DENY);
        EXPECT_EQ(view.engine_prompts.size(), c.portal_may_ask ? 1u : 0u);
        if (!c.portal_may_ask) {
            EXPECT_FALSE(asked->saves_in_profile);
        }
        for (const std::wstring& other : others) {
            SCOPED_TRACE(shell::win32::to_utf8(other));
            view.engine_prompts.clear();
            auto refused = view.fire_permission_requested(other, c.kind);
            EXPECT_EQ(refused->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
            EXPECT_FALSE(refused->saves_in_profile);
            EXPECT_TRUE(view.engine_prompts.empty());
        }
        ++checked_cases;
    }
    EXPECT_EQ(checked_cases, static_cast<int>(std::size(cases)));
}

// A user name and password: only the main page's own load of an address
// the window keeps may have the engine's sign-in dialog, and only for its
// own host and port; an embedded site's request, or one after the load,
// is cancelled without a dialog.
TEST_F(EngineTest, OnlyTheMainLoadOfAKeptAddressMayAskForAPassword) {
    ASSERT_TRUE(build().ok());
    pump();
    WebView& view = *engine->web_view.Get();

    struct Case {
        const wchar_t* requester;
        bool dialog;
    };
    auto loading = view.fire_navigation_starting(L"https://tavrinai.com/sorvel/staff");
    ASSERT_FALSE(loading->cancel);
    for (const Case& c : {
             Case{L"https://tavrinai.com/sorvel/staff", true},
             Case{L"https://tavrinai.com/sorvel/staff/photo.png", true},
             Case{L"https://tavrinai.com:8443/sorvel/staff", false},   // another port of the host
             Case{L"http://tavrinai.com/sorvel/staff", false},         // and another scheme's
             Case{L"https://media.example.org/clip", false},           // a resource of another site
             Case{L"http://proxy.example:3128", false},                // what names a proxy
             Case{L"not an address", false},
         }) {
        SCOPED_TRACE(shell::win32::to_utf8(c.requester));
        view.engine_prompts.clear();
        auto args = view.fire_basic_authentication_requested(c.requester);
        EXPECT_EQ(args->cancel, !c.dialog);
        EXPECT_EQ(view.engine_prompts.size(), c.dialog ? 1u : 0u);
    }

    // Once the page has loaded, nothing may ask any more.
    view.fire_navigation_completed(loading->navigation_id, true);
    view.engine_prompts.clear();
    auto after = view.fire_basic_authentication_requested(L"https://tavrinai.com/sorvel/staff");
    EXPECT_TRUE(after->cancel);
    EXPECT_TRUE(view.engine_prompts.empty());

    // Nor may a load the window refused.
    auto refused = view.fire_navigation_starting(L"https://example.org/login");
    ASSERT_TRUE(refused->cancel);
    auto outside = view.fire_basic_authentication_requested(L"https://example.org/login");
    EXPECT_TRUE(outside->cancel);
    EXPECT_TRUE(view.engine_prompts.empty());
}

}   // namespace
