// A page of the window that fails on the network gives way to the Arabic
// page of the common part, served at the program's local origin, which
// retries by itself after 2 s, 4 s, 8 s ... and is replaced, history entry
// and all, by the first success. The engine's error statuses decide which
// failures are the network's.

#include "engine_fixture.hpp"

#include "arabic_texts.hpp"
#include "unreachable_page.hpp"

#include <chrono>
#include <functional>

namespace {

using namespace engine_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fake_engine::WebView;

constexpr wchar_t page_start[] = L"https://sorvel.localhost/__tv/unreachable?";

std::size_t retries_in(const std::vector<std::string>& log) {
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const std::string& call) {
        return call.starts_with("ExecuteScript location.replace(");
    }));
}

class UnreachableTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(build().ok());
        pump();   // the first address loads
        view = engine->web_view.Get();
    }

    bool shows_our_page() const { return view->source.starts_with(page_start); }

    WebView* view = nullptr;
};

// Which engine errors are the network's, and the wording each one gets; the
// rest (a cancel, the engine's own end of a navigation, a sign-in wanted, an
// answer of the server's that is a page of its own) show nothing of ours.
TEST_F(UnreachableTest, ANetworkFailureOfAKeptAddressShowsTheArabicPage) {
    struct Case {
        COREWEBVIEW2_WEB_ERROR_STATUS status;
        std::optional<shell::NetworkFailure> failure;   // none: nothing of ours
        const shell::texts::UnreachableWording* wording = nullptr;
    };
    using namespace shell::texts;
    using enum shell::NetworkFailure;
    const Case cases[] = {
        {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, offline, &unreachable_offline},
        {COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, offline, &unreachable_offline},
        {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, dns, &unreachable_dns},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, refused, &unreachable_refused},
        {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, timed_out, &unreachable_timed_out},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, other, &unreachable_other},
        {COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, other, &unreachable_other},
        {COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, other, &unreachable_other},
        {COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, other, &unreachable_other},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, std::nullopt},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, std::nullopt},   // a launch elsewhere, a download
        {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, std::nullopt},
        {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, std::nullopt},
        {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, std::nullopt},   // an error page of the server's, window.stop()
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Another address each time: a failure of the address the page is
        // already up for is a failed retry.
        const std::wstring target = L"https://tavrinai.com/sorvel/lesson-" + std::to_wstring(++number) + L"?q=a b";
        const std::string serialized = "https://tavrinai.com/sorvel/lesson-" + std::to_string(number) + "?q=a%20b";
        engine->unreachable[target] = c.status;
        const std::wstring before = view->source;
        const std::size_t calls_before = calls().size();
        view->navigate_by_page(target);
        if (c.failure)
            pump_until([&] { return view->source != before; }, 2s);
        else
            pump_for(200ms);
        const std::vector<std::string> made = calls_from(calls_before);
        if (!c.failure) {
            EXPECT_EQ(view->source, before);
            EXPECT_FALSE(std::any_of(made.begin(), made.end(),
                                     [](const std::string& call) { return call.starts_with("Navigate "); }));
            continue;
        }
        // Ours, at the local origin, naming the failure and the address; its
        // HTML is the common page writer's, in Arabic.
        const std::string page =
            shell::unreachable_page_address("https://sorvel.localhost", *c.failure, *url::parse(serialized));
        EXPECT_TRUE(contains(made, "Navigate " + page));
        EXPECT_EQ(view->source, shell::win32::to_utf16(page));
        EXPECT_NE(view->document.find(std::string(c.wording->heading)), std::string::npos);
        EXPECT_EQ(std::optional<std::string>(view->document),
                  shell::unreachable_page_for("https://sorvel.localhost", page));
    }
    EXPECT_EQ(number, static_cast<int>(std::size(cases)));
    // The page is the shell's own: never asked of the check, never handed out.
    EXPECT_TRUE(handed_out.empty());
}

// The page retries by itself, 2 s after it is up and twice as long after
// each failed retry; a retry replaces the page's history entry, so that the
// first success leaves no trace of the page, and the retries stop.
TEST_F(UnreachableTest, ThePageRetriesLongerEachTimeAndGivesWayToTheFirstSuccess) {
    const std::wstring first = view->source;
    const std::wstring target = L"https://tavrinai.com/sorvel/lesson";
    engine->unreachable[target] = COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED;
    view->navigate_by_page(target);
    ASSERT_TRUE(pump_until([&] { return shows_our_page(); }, 2s));
    const Clock::time_point shown = Clock::now();
    EXPECT_EQ(view->history, (std::vector<std::wstring>{first, view->source}));

    // Each retry, as the page would run it: location.replace() of the address.
    auto next_retry = [&](std::size_t count) {
        EXPECT_TRUE(pump_until([&] { return retries_in(calls()) >= count; }, 12s)) << count;
        return Clock::now();
    };
    const Clock::time_point first_retry = next_retry(1);
    EXPECT_TRUE(contains(calls(), "ExecuteScript location.replace(\"https://tavrinai.com/sorvel/lesson\")"));
    // It failed too: the page stays, and the next wait is twice as long.
    const std::string cut_off = "NavigationCompleted 0 " + std::to_string(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED);
    ASSERT_TRUE(pump_until([&] { return std::count(calls().begin(), calls().end(), cut_off) == 2; }, 1s));
    EXPECT_TRUE(shows_our_page());
    engine->unreachable.clear();   // the network is back for the next one
    const Clock::time_point second_retry = next_retry(2);

    auto seconds = [](Clock::duration span) { return std::chrono::duration<double>(span).count(); };
    // A busy machine may run a wait late, never early; the bounds still tell
    // a doubled wait from an equal one.
    EXPECT_GE(seconds(first_retry - shown), 2 - 0.2);
    EXPECT_LE(seconds(first_retry - shown), 2 + 2.5);
    EXPECT_GE(seconds(second_retry - first_retry), 4 - 0.2);
    EXPECT_LE(seconds(second_retry - first_retry), 4 + 2.5);

    // The address is back: it takes the page's place in the history.
    ASSERT_TRUE(pump_until([&] { return view->source == target; }, 2s));
    EXPECT_EQ(view->history, (std::vector<std::wstring>{first, target}));
    // And nothing more is retried.
    pump_for(2500ms);
    EXPECT_EQ(retries_in(calls()), 2u);
    EXPECT_EQ(view->source, target);
}

// The connecting page's forward to a portal that cannot be reached: our
// page takes the connecting page's history entry, and the first success
// takes it from our page, so that going back never lands on either.
TEST_F(EngineTest, AFailedForwardOfTheConnectingPageLeavesItNoHistoryEntry) {
    first_address = "https://sorvel.localhost/";
    pages = {{"/", "/pages/forward.html"}};
    const std::wstring portal = L"https://tavrinai.com/sorvel/?app=1";
    engine->unreachable[portal] = COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED;
    ASSERT_TRUE(build().ok());
    WebView& view = *engine->web_view.Get();
    ASSERT_TRUE(pump_until([&] { return view.source.starts_with(page_start); }, 2s));
    EXPECT_EQ(view.history, std::vector<std::wstring>{view.source});
    engine->unreachable.clear();
    ASSERT_TRUE(pump_until([&] { return view.source == portal; }, 6s));
    EXPECT_EQ(view.history, std::vector<std::wstring>{portal});
}

// A certificate the engine cannot verify is never gone past: not by the
// window, and not by the student through the engine's own warning page,
// whose way on the window never offers. The page says why, and retries like
// any other.
TEST_F(UnreachableTest, ACertificateFailureIsNeverGonePast) {
    const std::wstring target = L"https://tavrinai.com/sorvel/exam";
    engine->unreachable[target] = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
    view->navigate_by_page(target);
    ASSERT_TRUE(pump_until([&] { return shows_our_page(); }, 2s));
    EXPECT_NE(view->document.find(std::string(shell::texts::unreachable_tls.heading)), std::string::npos);
    EXPECT_TRUE(contains(calls(), "ServerCertificateErrorDetected.put_Action " +
                                      std::to_string(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL)));

    // Nor a resource of any site, in any frame.
    auto resource = view->fire_server_certificate_error_detected(L"https://media.example.org/clip.mp4",
                                                                 COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED);
    EXPECT_EQ(resource->action, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
    EXPECT_TRUE(view->engine_prompts.empty());
}

// Only an address the window keeps gets the page: a load that was never the
// window's (refused by the check, or of another kind) fails as the engine
// shows it.
TEST_F(UnreachableTest, NothingOfOursStandsInForWhatTheWindowDoesNotKeep) {
    const std::wstring before = view->source;
    for (const wchar_t* address : {L"https://example.org/offline", L"ftp://tavrinai.com/notes"}) {
        engine->unreachable[address] = COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED;
        view->navigate_by_page(address);
    }
    // The engine's own end of a refused navigation: cancelled.
    auto refused = view->fire_navigation_starting(L"https://example.org/elsewhere");
    EXPECT_TRUE(refused->cancel);
    pump_for(300ms);
    EXPECT_EQ(view->source, before);
    EXPECT_FALSE(std::any_of(calls().begin(), calls().end(),
                             [](const std::string& call) { return call.starts_with("Navigate https://sorvel"); }));
}

}   // namespace
