// Who may set off a question or another application through the engine:
// launches of other applications go through the program's one hand-off
// limit, and only a document of an address the window keeps may have the
// engine ask the student for a permission or a password; everything else is
// refused without a question.

#include "engine_fixture.hpp"

#include "common/arabic_texts.hpp"
#include "common/hand_off_limit.hpp"
#include "permission_question.hpp"
#include "common/permission_wording.hpp"
#include "system_proxy.hpp"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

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

// The window's permission question, answered by the test: each question is
// recorded as "<host> <what>", and answered from `replies` in turn (deny
// once they run out).
class Questions {
  public:
    Questions() {
        shell::win32::permission_question() = [this](HWND, const std::string& host,
                                                     shell::Capabilities wanted) -> std::optional<bool> {
            std::string what;
            for (auto [capability, name] : {std::pair{shell::Capability::camera, "camera"},
                                            std::pair{shell::Capability::microphone, "microphone"},
                                            std::pair{shell::Capability::notifications, "notifications"},
                                            std::pair{shell::Capability::location, "location"}})
                if (wanted.has(capability))
                    what += (what.empty() ? "" : "+") + std::string(name);
            asked.push_back(host + " " + what);
            if (replies.empty())
                return false;
            const bool reply = replies.front();
            replies.pop_front();
            return reply;
        };
    }
    Questions(const Questions&) = delete;
    Questions& operator=(const Questions&) = delete;
    ~Questions() { shell::win32::permission_question() = shell::win32::ask_in_task_dialog; }

    std::vector<std::string> asked;
    std::deque<bool> replies;
};

// The system's proxy settings, as the test gives them.
class ProxySettings {
  public:
    explicit ProxySettings(std::wstring list) {
        shell::win32::proxy_lookup() = [list] { return list; };
    }
    ProxySettings(const ProxySettings&) = delete;
    ProxySettings& operator=(const ProxySettings&) = delete;
    ~ProxySettings() { shell::win32::proxy_lookup() = shell::win32::system_proxy_list; }
};

const std::wstring portal = L"https://tavrinai.com";

// Pumps the message loop, from which the window asks its questions, until
// the engine has every request's answer.
template <class... Requests> void answered(const Requests&... requests) {
    pump_until([&] { return (requests->settled && ...); }, std::chrono::seconds(5));
}

// Permission requests by kind, from a document of the portal and from
// anything else: the portal's camera, microphone, location and
// notifications are put to the student in the window's own question; the
// kinds a browser gives an installed site by itself are allowed; everything
// else, and every request of another origin, is refused without a question.
// No answer is ever the engine's own, nor kept in its profile.
TEST_F(EngineTest, OnlyTheWindowsOwnDocumentsMayAskForPermissions) {
    Questions questions;
    questions.replies = {true, true, true, true};
    ASSERT_TRUE(build().ok());
    pump();
    WebView& view = *engine->web_view.Get();

    enum class Portal { asks_the_student, allowed, refused };
    struct Case {
        COREWEBVIEW2_PERMISSION_KIND kind;
        Portal portal;
        const char* question;
    };
    const Case cases[] = {
        {COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, Portal::asks_the_student, "tavrinai.com microphone"},
        {COREWEBVIEW2_PERMISSION_KIND_CAMERA, Portal::asks_the_student, "tavrinai.com camera"},
        {COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, Portal::asks_the_student, "tavrinai.com location"},
        {COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, Portal::asks_the_student, "tavrinai.com notifications"},
        {COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS, Portal::allowed, nullptr},
        {COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY, Portal::allowed, nullptr},
        {COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE, Portal::allowed, nullptr},
        // What the window refuses every page, its own included.
        {COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, Portal::refused, nullptr},
        {COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS, Portal::refused, nullptr},
        {COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE, Portal::refused, nullptr},
        {COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS, Portal::refused, nullptr},
        {COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES, Portal::refused, nullptr},
        {COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT, Portal::refused, nullptr},
        {COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, Portal::refused, nullptr},
        {static_cast<COREWEBVIEW2_PERMISSION_KIND>(99), Portal::refused, nullptr},   // a kind of a later runtime
    };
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
        questions.asked.clear();
        auto asked = view.fire_permission_requested(portal, c.kind);
        answered(asked);
        EXPECT_TRUE(asked->settled);
        EXPECT_EQ(asked->state, c.portal == Portal::refused ? COREWEBVIEW2_PERMISSION_STATE_DENY
                                                            : COREWEBVIEW2_PERMISSION_STATE_ALLOW);
        EXPECT_FALSE(asked->saves_in_profile);
        EXPECT_EQ(questions.asked, c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
        for (const std::wstring& other : others) {
            SCOPED_TRACE(shell::win32::to_utf8(other));
            auto refused = view.fire_permission_requested(other, c.kind);
            answered(refused);
            EXPECT_EQ(refused->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
            EXPECT_FALSE(refused->saves_in_profile);
        }
        ++checked_cases;
    }
    EXPECT_EQ(checked_cases, static_cast<int>(std::size(cases)));
    EXPECT_EQ(view.engine_prompts, std::vector<std::string>{});
    EXPECT_TRUE(engine->profile->permissions.empty());
}

// A "deny" given by mistake before a live class holds for the run, without
// asking again, and never for the next run: nothing is saved in the profile,
// and the next run asks anew. The question is asked from the message loop,
// with the engine waiting on the request's deferral, never inside the
// engine's callback.
TEST_F(EngineTest, PermissionAnswersHoldForTheRunAndNeverLonger) {
    Questions questions;
    questions.replies = {false};
    ASSERT_TRUE(build().ok());
    pump();
    {
        WebView& view = *engine->web_view.Get();
        auto first = view.fire_permission_requested(portal, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
        EXPECT_TRUE(first->raised);
        EXPECT_FALSE(first->settled);   // the engine waits for the student
        EXPECT_EQ(questions.asked, std::vector<std::string>{});
        answered(first);
        EXPECT_EQ(questions.asked, std::vector<std::string>{"tavrinai.com camera"});
        EXPECT_TRUE(first->settled);
        EXPECT_EQ(first->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
        EXPECT_FALSE(first->saves_in_profile);

        auto again = view.fire_permission_requested(portal, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
        answered(again);
        EXPECT_TRUE(again->settled);
        EXPECT_EQ(again->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
        EXPECT_EQ(questions.asked.size(), 1u);
        EXPECT_EQ(view.engine_prompts, std::vector<std::string>{});
    }
    EXPECT_TRUE(engine->profile->permissions.empty());

    // The next run, on the same profile: the student is asked again.
    const std::shared_ptr<fake_engine::ProfileData> profile = engine->profile;
    close();
    shell.reset();
    engine = std::make_unique<fake_engine::Engine>(profile);
    questions.replies = {true};
    ASSERT_TRUE(build().ok());
    pump();
    auto next_run = engine->web_view->fire_permission_requested(portal, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    answered(next_run);
    EXPECT_TRUE(next_run->raised);
    EXPECT_EQ(next_run->state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    EXPECT_EQ(questions.asked, (std::vector<std::string>{"tavrinai.com camera", "tavrinai.com camera"}));
    EXPECT_TRUE(engine->profile->permissions.empty());
}

// Requests that come together wait for one question at a time; a call's
// camera and microphone make one question, whose answer settles both.
TEST_F(EngineTest, OneQuestionAtATimeAndOneForACall) {
    Questions questions;
    questions.replies = {true, false};
    ASSERT_TRUE(build().ok());
    pump();
    WebView& view = *engine->web_view.Get();

    auto camera = view.fire_permission_requested(portal, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    auto microphone = view.fire_permission_requested(portal, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE);
    auto location = view.fire_permission_requested(portal, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION);
    auto camera_again = view.fire_permission_requested(portal, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    answered(camera_again, location);
    EXPECT_EQ(questions.asked, (std::vector<std::string>{"tavrinai.com camera+microphone", "tavrinai.com location"}));
    for (const auto& allowed : {camera, microphone, camera_again}) {
        EXPECT_TRUE(allowed->settled);
        EXPECT_EQ(allowed->state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    }
    EXPECT_TRUE(location->settled);
    EXPECT_EQ(location->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
}

// A request still waiting when the window closes is refused, and its
// deferral completed: the engine is not left waiting, and no question is
// asked of a window that is gone.
TEST_F(EngineTest, AWaitingPermissionRequestIsRefusedWhenTheWindowCloses) {
    Questions questions;
    questions.replies = {true};
    ASSERT_TRUE(build().ok());
    pump();
    auto waiting = engine->web_view->fire_permission_requested(portal, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE);
    ASSERT_FALSE(waiting->settled);
    close();
    pump();
    EXPECT_EQ(waiting->deferrals_open, 0);
    EXPECT_EQ(waiting->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
    EXPECT_EQ(questions.asked, std::vector<std::string>{});
}

// States an earlier version left in the profile (the engine's prompt kept
// its answers) are set back to the default when the web view is made, so
// that a saved "block" no longer answers in the student's place.
TEST_F(EngineTest, PermissionStatesSavedByEarlierRunsAreCleared) {
    Questions questions;
    questions.replies = {true};
    engine->profile->permissions = {
        {{L"https://tavrinai.com", COREWEBVIEW2_PERMISSION_KIND_CAMERA}, COREWEBVIEW2_PERMISSION_STATE_DENY},
        {{L"https://example.org", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION}, COREWEBVIEW2_PERMISSION_STATE_ALLOW},
    };
    ASSERT_TRUE(build().ok());
    EXPECT_TRUE(pump_until([&] { return engine->profile->permissions.empty(); }, std::chrono::seconds(5)));

    auto camera = engine->web_view->fire_permission_requested(portal, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    answered(camera);
    EXPECT_TRUE(camera->raised);
    EXPECT_EQ(camera->state, COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    EXPECT_EQ(questions.asked, std::vector<std::string>{"tavrinai.com camera"});
}

// A user name and password: only the main page's own load of an address
// the window keeps may have the engine's sign-in dialog, and only for its
// own host and port; an embedded site's request, or one after the load,
// is cancelled without a dialog.
TEST_F(EngineTest, OnlyTheMainLoadOfAKeptAddressMayAskForAPassword) {
    ProxySettings no_proxy(L"");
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

// A proxy of the system's settings asks for a password for every request
// that goes through it, and its request names the proxy server: the
// engine's sign-in dialog shows for exactly that host and port, whatever the
// page loads. An outside host that merely shares the proxy's name on
// another port, or any request when no proxy is set, stays refused.
TEST_F(EngineTest, TheSystemsProxyMayAskForAPassword) {
    struct Case {
        const wchar_t* settings;
        const wchar_t* requester;
        bool dialog;
    };
    const Case cases[] = {
        {L"proxy.school:8080", L"http://proxy.school:8080/", true},
        {L"proxy.school:8080", L"http://proxy.school:8080", true},
        {L"proxy.school:8080", L"http://PROXY.School:8080/", true},
        {L"proxy.school:8080", L"https://proxy.school:8080/", true},
        {L"proxy.school:8080", L"http://proxy.school:8081/", false},   // the same host, another port
        {L"proxy.school:8080", L"http://proxy.school/", false},
        {L"proxy.school:8080", L"http://proxy.school.example:8080/", false},
        {L"proxy.school:8080", L"http://school:8080/", false},
        {L"http=a.school:3128;https=b.school:3129 socks=c.school:1080", L"http://a.school:3128/", true},
        {L"http=a.school:3128;https=b.school:3129 socks=c.school:1080", L"http://b.school:3129/", true},
        {L"http=a.school:3128;https=b.school:3129 socks=c.school:1080", L"http://c.school:1080/", false},
        {L"10.0.0.1:3128", L"http://10.0.0.1:3128/", true},
        {L"", L"http://proxy.school:8080/", false},   // no proxy set
        {L"", L"http://proxy.school/", false},
    };
    ASSERT_TRUE(build().ok());
    pump();
    WebView& view = *engine->web_view.Get();
    int checked_cases = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(shell::win32::to_utf8(std::wstring(c.settings) + L" / " + c.requester));
        ProxySettings settings(c.settings);
        view.engine_prompts.clear();
        auto args = view.fire_proxy_authentication_requested(c.requester);
        EXPECT_EQ(args->cancel, !c.dialog);
        EXPECT_EQ(view.engine_prompts.size(), c.dialog ? 1u : 0u);
        ++checked_cases;
    }
    EXPECT_EQ(checked_cases, static_cast<int>(std::size(cases)));
}

// The system's proxy list is outside input, read as WinHTTP writes it:
// what is not a host and a port names no proxy.
TEST(SystemProxy, ListsAreReadAsWinHttpWritesThem) {
    using shell::win32::ProxyServer;
    struct Case {
        std::wstring list;
        std::vector<ProxyServer> servers;
    };
    const Case cases[] = {
        {L"proxy.school:8080", {{"proxy.school", 8080}}},
        {L"  Proxy.School:8080 ;", {{"proxy.school", 8080}}},
        {L"proxy.school", {{"proxy.school", 80}}},   // WinHTTP's default port
        {L"http://proxy.school:3128", {{"proxy.school", 3128}}},
        {L"http=a.school:1;https=b.school:2;ftp=c.school:3;socks=d.school:4", {{"a.school", 1}, {"b.school", 2}}},
        {L"HTTPS=b.school:2", {{"b.school", 2}}},
        {L"[::1]:8080", {{"[::1]", 8080}}},
        {L"0x7f.1:3128", {{"127.0.0.1", 3128}}},
        {L"", {}},
        {L";; \t", {}},
        {L"proxy.school:", {}},
        {L"proxy.school:0", {}},
        {L"proxy.school:65536", {}},
        {L"proxy.school:99999999999999999999", {}},
        {L"proxy.school:80:81", {}},
        {L"proxy.school:8o", {}},
        {L"::1:8080", {}},
        {L"[::1", {}},
        {L"[::1]x", {}},
        {L"user@proxy.school:8080", {}},
        {L"proxy.school:8080/path", {}},
        {L"=proxy.school:8080", {}},
        {L"socks://proxy.school:1080", {}},
        {std::wstring(L"proxy\0evil:1", 12), {}},
        {std::wstring(70000, L'a') + L":1", {}},   // longer than a host may be
    };
    int checked_cases = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(shell::win32::to_utf8(c.list.substr(0, 80)));
        EXPECT_EQ(shell::win32::proxy_servers_named(c.list), c.servers);
        ++checked_cases;
    }
    EXPECT_EQ(checked_cases, static_cast<int>(std::size(cases)));
}

}   // namespace

namespace {

struct Shown {
    std::wstring title;
    std::wstring text;   // every static text of the dialog, one after the other
    std::vector<std::wstring> buttons;
    std::wstring default_button;
    bool right_to_left = false;
};

std::wstring text_of(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, static_cast<int>(std::size(buffer)));
    return buffer;
}

// The question as the program shows it, read by a helper thread, which then
// presses "allow": right to left, the window's title, the Arabic question
// naming the site and what it asks for, and the two answers, "deny" the
// default.
TEST(PermissionQuestion, AsksInArabicRightToLeftWithTheTwoAnswers) {
    HWND owner = CreateWindowExW(0, L"STATIC", L"Sorvel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    const DWORD thread = GetCurrentThreadId();
    Shown shown;
    const std::wstring allow = shell::win32::to_utf16(shell::texts::permission_allow);
    std::thread reader([&] {
        HWND dialog = nullptr;
        for (int tries = 0; tries < 500 && dialog == nullptr; ++tries) {
            EnumThreadWindows(
                thread,
                [](HWND window, LPARAM found) -> BOOL {
                    wchar_t name[32] = {};
                    GetClassNameW(window, name, 32);
                    if (std::wstring_view(name) != L"#32770")
                        return TRUE;
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&dialog));
            Sleep(10);
        }
        if (dialog == nullptr)
            return;
        shown.title = text_of(dialog);
        shown.right_to_left = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
        if (const LRESULT default_id = SendMessageW(dialog, DM_GETDEFID, 0, 0); HIWORD(default_id) == DC_HASDEFID)
            shown.default_button = text_of(GetDlgItem(dialog, LOWORD(default_id)));
        HWND press = nullptr;
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t name[32] = {};
            GetClassNameW(child, name, 32);
            if (std::wstring_view(name) == L"Button") {
                shown.buttons.push_back(text_of(child));
                if (shown.buttons.back() == allow)
                    press = child;
            } else {
                shown.text += text_of(child);
            }
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(press), BN_CLICKED), reinterpret_cast<LPARAM>(press));
    });
    const std::optional<bool> answer = shell::win32::ask_in_task_dialog(
        owner, "tavrinai.com", shell::Capability::camera | shell::Capability::microphone);
    reader.join();
    DestroyWindow(owner);

    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_TRUE(shown.right_to_left);
    EXPECT_EQ(shown.title, L"Sorvel");
    const std::wstring deny = shell::win32::to_utf16(shell::texts::permission_deny);
    EXPECT_EQ(shown.buttons, (std::vector<std::wstring>{allow, deny}));
    EXPECT_EQ(shown.default_button, deny);
    EXPECT_NE(shown.text.find(shell::win32::to_utf16(shell::permission_question_text(
                  "tavrinai.com", shell::Capability::camera | shell::Capability::microphone))),
              std::wstring::npos)
        << shell::win32::to_utf8(shown.text);
}

}   // namespace
