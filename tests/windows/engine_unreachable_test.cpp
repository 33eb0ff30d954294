// A page of the window that fails on the network gives way to the Arabic
// page of the common part, served at the program's local origin, which
// retries by itself after 2 s, 4 s, 8 s ... and is replaced, history entry
// and all, by the first success. The engine's error statuses decide which
// failures are the network's.

#include "engine_fixture.hpp"

#include "common/arabic_texts.hpp"
#include "network_watch.hpp"
#include "common/unreachable_page.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace engine_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fake_engine::WebView;

constexpr wchar_t page_start[] = L"https://sorvel.localhost/__tv/unreachable?";

// The page's retries: location.replace() of anything but the page itself,
// which is put in place of the engine's error page the same way.
std::size_t retries_in(const std::vector<std::string>& log) {
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const std::string& call) {
        return call.starts_with("ExecuteScript location.replace(") &&
               call.find("sorvel.localhost/__tv/unreachable") == std::string::npos;
    }));
}

class UnreachableTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The network's changes come from the test: `network_came_back` may
        // be called from any thread, as the system's notifications are.
        shell::win32::network_change_source() = [this](std::function<void()> changed) {
            ++listening;
            network_came_back = std::move(changed);
            return std::function<void()>([this] { ++stopped_listening; });
        };
        ASSERT_TRUE(build().ok());
        pump();   // the first address loads
        view = engine->web_view.Get();
    }

    void TearDown() override {
        EngineTest::TearDown();
        shell::win32::network_change_source() = shell::win32::ip_interface_changes();
    }

    bool shows_our_page() const { return view->source.starts_with(page_start); }

    // Our page, up for `target`, which the network cannot reach.
    void show_our_page_for(const std::wstring& target) {
        engine->unreachable[target] = COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED;
        view->navigate_by_page(target);
        ASSERT_TRUE(pump_until([&] { return shows_our_page(); }, 2s));
    }

    WebView* view = nullptr;
    std::function<void()> network_came_back;
    int listening = 0;
    int stopped_listening = 0;
};

// Which engine errors are the network's, and the wording each one gets; the
// rest (a cancel, a sign-in wanted, an answer of the server's that is a page
// of its own) show nothing of ours.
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
        // Named for a hand-over to another application, but real engines
        // also end a connection lost on the way with it.
        {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, other, &unreachable_other},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, tls, &unreachable_tls},
        {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, std::nullopt},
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
            pump_until([&] { return view->source.starts_with(page_start) && view->source != before; }, 2s);
        else
            pump_for(200ms);
        const std::vector<std::string> made = calls_from(calls_before);
        if (!c.failure) {
            // The engine's own: its error page for the address, or, for a
            // cancel, the page as it was.
            if (c.status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) {
                EXPECT_EQ(view->source, before);
            } else {
                EXPECT_EQ(view->source, target);
                EXPECT_TRUE(view->shows_error_page);
            }
            EXPECT_FALSE(std::any_of(made.begin(), made.end(),
                                     [](const std::string& call) { return call.starts_with("Navigate "); }));
            continue;
        }
        // Ours, at the local origin, naming the failure and the address; its
        // HTML is the common page writer's, in Arabic.
        const std::string page =
            shell::unreachable_page_address("https://sorvel.localhost", *c.failure, *url::parse(serialized));
        // In place of the engine's error page, which took the failed
        // load's history entry; after an abort, which shows none, as a
        // navigation of its own.
        EXPECT_TRUE(contains(made, c.status == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED
                                       ? "Navigate " + page
                                       : "ExecuteScript " + shell::replacing_location_script(page)))
            << ::testing::PrintToString(made);
        EXPECT_EQ(view->source, shell::win32::to_utf16(page));
        EXPECT_FALSE(view->shows_error_page);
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
    // The engine's error page took the page's entry: our page is put back
    // in it.
    EXPECT_TRUE(pump_until([&] { return shows_our_page(); }, 1s));
    EXPECT_EQ(view->history, (std::vector<std::wstring>{first, view->source}));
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
    EXPECT_FALSE(shows_our_page());
    EXPECT_FALSE(std::any_of(calls().begin(), calls().end(), [](const std::string& call) {
        return call.find("sorvel.localhost/__tv/unreachable") != std::string::npos;
    }));
}

// ConnectionAborted is the network's too, but not for the navigation the
// window itself let go to another application (a sign-in link that opens
// the meeting application), nor for a page that stopped its own loading
// (window.stop()) once its document was up: the page stays as it is.
TEST_F(UnreachableTest, AnAbortedNavigationIsTheNetworksUnlessItWentElsewhere) {
    const std::wstring before = view->source;
    view->navigate_by_page_to_application(L"https://tavrinai.com/sorvel/meeting", L"zoommtg://join?id=1");
    pump_for(300ms);
    EXPECT_EQ(view->engine_prompts, std::vector<std::string>{"launch zoommtg://join?id=1"});
    EXPECT_EQ(view->source, before);

    const std::wstring stopping = L"https://tavrinai.com/sorvel/live";
    view->stopped_by_page.push_back(stopping);
    view->navigate_by_page(stopping);
    pump_for(300ms);
    EXPECT_EQ(view->source, stopping);
    EXPECT_FALSE(std::any_of(calls().begin(), calls().end(), [](const std::string& call) {
        return call.find("sorvel.localhost/__tv/unreachable") != std::string::npos;
    }));

    // The same status on a load that never got a document: our page.
    const std::wstring lost = L"https://tavrinai.com/sorvel/lost";
    engine->unreachable[lost] = COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
    view->navigate_by_page(lost);
    EXPECT_TRUE(pump_until([&] { return shows_our_page(); }, 2s));
}

// A navigation whose NavigationCompleted comes twice: the page is put in
// its place once, and its retries run on one timer.
TEST_F(UnreachableTest, ANavigationCompletedTwiceIsHandledOnce) {
    auto started = view->fire_navigation_starting(L"https://tavrinai.com/sorvel/twice");
    view->fire_navigation_completed(started->navigation_id, false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED);
    view->fire_navigation_completed(started->navigation_id, false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED);
    ASSERT_TRUE(pump_until([&] { return shows_our_page(); }, 2s));
    pump_for(200ms);
    EXPECT_EQ(std::count_if(calls().begin(), calls().end(),
                            [](const std::string& call) {
                                return call.find("sorvel.localhost/__tv/unreachable") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(view->history.size(), 2u);
    // One retry after the first wait, not two.
    EXPECT_TRUE(pump_until([&] { return retries_in(calls()) >= 1; }, 4s));
    pump_for(300ms);
    EXPECT_EQ(retries_in(calls()), 1u);
}

// When the network comes back the page retries at once, as on Linux, and
// its waits start over; the system's notice, from a thread of its own,
// reaches the page through the window's message loop. Nothing is retried
// while no page of ours is up, and the window stops listening as it goes.
TEST_F(UnreachableTest, TheNetworkComingBackRetriesAtOnce) {
    const std::wstring target = L"https://tavrinai.com/sorvel/lesson";
    show_our_page_for(target);
    ASSERT_EQ(listening, 1);
    ASSERT_TRUE(network_came_back);
    // The first retry fails: the next wait would be 4 s.
    ASSERT_TRUE(pump_until([&] { return retries_in(calls()) >= 1; }, 4s));
    ASSERT_TRUE(pump_until([&] { return shows_our_page(); }, 1s));

    engine->unreachable.clear();
    const Clock::time_point back = Clock::now();
    std::thread([this] { network_came_back(); }).join();
    ASSERT_TRUE(pump_until([&] { return view->source == target; }, 3s));
    EXPECT_EQ(retries_in(calls()), 2u);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - back).count(), 1.5);

    // Up again; now the network's change, with nothing to retry, does nothing.
    const std::size_t before = calls().size();
    network_came_back();
    pump_for(300ms);
    EXPECT_EQ(retries_in(calls_from(before)), 0u);
    EXPECT_EQ(stopped_listening, 0);
    close();
    EXPECT_EQ(stopped_listening, 1);
}

// A retry is a script in the current document; issued while a navigation
// of the main frame is under way, the engine runs it in the document that
// navigation brings. So no retry is issued while the student's next page is
// on its way: that page is never replaced by the address the page stood in
// for.
TEST_F(UnreachableTest, ARetryNeverLandsInThePageTheStudentOpens) {
    show_our_page_for(L"https://tavrinai.com/sorvel/lesson");
    engine->unreachable.clear();
    const std::wstring opened = L"https://tavrinai.com/sorvel/timetable";
    view->held_addresses.push_back(opened);
    view->navigate_by_page(opened);
    ASSERT_TRUE(pump_until([&] { return view->navigation_under_way() != 0; }, 1s));
    // The page's first retry falls due while the timetable is on its way.
    pump_for(3s);
    view->finish_held_navigation();
    pump_for(2500ms);
    EXPECT_EQ(view->source, opened);
    EXPECT_EQ(view->history.back(), opened);
    EXPECT_EQ(retries_in(calls()), 0u);
}

}   // namespace
