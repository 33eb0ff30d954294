// A page whose process stops responding, against the fake engine: the
// engine reports it every few seconds; the window asks, in its own
// question, whether to wait or to reload, and reloads by itself only a
// process that exited (the crash rule).

#include "engine_fixture.hpp"
#include "unresponsive_pages.hpp"
#include "unresponsive_question.hpp"

namespace engine_test {
namespace {

using namespace std::chrono_literals;
using shell::win32::CloseQuestion;
using shell::win32::UnresponsiveAnswer;

class EngineProcessTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        shell::win32::unresponsive_page_clock() = [this] { return now; };
        shell::win32::unresponsive_question() = [this](HWND owner, const std::function<void(CloseQuestion)>& opened) {
            ++asked;
            EXPECT_EQ(owner, window);
            // Never from inside the engine's event.
            EXPECT_EQ(engine->web_view->raising_process_failed, 0);
            closed = false;
            opened([this] { closed = true; });
            const UnresponsiveAnswer answer = while_asked ? while_asked() : UnresponsiveAnswer::wait;
            return closed ? UnresponsiveAnswer::closed : answer;
        };
    }
    void TearDown() override {
        EngineTest::TearDown();
        shell::win32::unresponsive_question() = &shell::win32::ask_whether_to_wait;
        shell::win32::unresponsive_page_clock() = &shell::UnresponsivePageRule::Clock::now;
    }

    // `count` reports of the page's process, the engine's interval apart,
    // and from the last one when they go on from an earlier call.
    void reports(int count) {
        if (engine->web_view->page_unresponsive)
            now += engine->web_view->unresponsive_interval;
        engine->web_view->fire_unresponsive(count, [this](std::chrono::milliseconds interval) {
            now += interval;
            pump();
        });
        pump_for(50ms);   // the question, posted to the loop
    }
    // Time passes without a report, long enough for the window's check.
    void quiet_for(std::chrono::milliseconds span) {
        now += span;
        pump_for(1200ms);
    }
    std::size_t reloads() const { return std::count(calls().begin(), calls().end(), "Reload"); }

    shell::UnresponsivePageRule::Clock::time_point now = shell::UnresponsivePageRule::Clock::time_point{} + 1h;
    int asked = 0;
    bool closed = false;
    // What the student does while the question is up, and answers.
    std::function<UnresponsiveAnswer()> while_asked;
};

TEST_F(EngineProcessTest, AsksWhetherToWaitForAPageThatStopsRespondingAndNeverReloadsItByItself) {
    ASSERT_TRUE(build().ok());
    pump();
    // Reports at 0 and 5 s: no question yet, and nothing is reloaded.
    reports(2);
    EXPECT_EQ(reloads(), 0u);
    EXPECT_EQ(asked, 0);
    // The page responds again: the next spell is counted from its own start.
    engine->web_view->respond();
    quiet_for(11s);
    reports(2);
    EXPECT_EQ(asked, 0);
    // Ten seconds without responding: one question, however many reports
    // come while it is up. "Wait" starts the wait over.
    while_asked = [this] {
        reports(3);
        return UnresponsiveAnswer::wait;
    };
    reports(1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(reloads(), 0u);
    while_asked = nullptr;
    reports(1);
    EXPECT_EQ(asked, 1);
    // Ten seconds after the wait: asked again; "reload" reloads, once.
    while_asked = [] { return UnresponsiveAnswer::reload; };
    reports(1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(reloads(), 1u);
    // A process that still does not respond after the reload is asked
    // about afresh, after another ten seconds.
    while_asked = nullptr;
    reports(2);
    EXPECT_EQ(asked, 2);
    reports(1);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(reloads(), 1u);
}

TEST_F(EngineProcessTest, AQuestionStillUpIsClosedByWhatHappens) {
    ASSERT_TRUE(build().ok());
    pump();
    // The page responds again while the question is up: the window closes
    // it once the reports have stopped for ten seconds, and reloads nothing.
    while_asked = [this] {
        engine->web_view->respond();
        now += 9s;
        pump_for(1200ms);
        EXPECT_FALSE(closed) << "closed before ten quiet seconds";
        now += 2s;
        EXPECT_TRUE(pump_until([this] { return closed; }, 3s));
        return UnresponsiveAnswer::wait;
    };
    reports(3);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(closed);
    EXPECT_EQ(reloads(), 0u);
    // Its process exits while the question is up: the question goes at
    // once, and the crash rule reloads the page by itself, once.
    while_asked = [this] {
        engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
        EXPECT_TRUE(closed);
        return UnresponsiveAnswer::reload;
    };
    reports(3);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(reloads(), 1u);
    // The new process is asked about only after its own ten seconds, and a
    // second exit within the minute is left to the student.
    while_asked = nullptr;
    reports(2);
    EXPECT_EQ(asked, 2);
    engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    pump();
    EXPECT_EQ(reloads(), 1u);
}

TEST_F(EngineProcessTest, AQuestionStillUpGoesWithTheWebView) {
    ASSERT_TRUE(build().ok());
    pump();
    // The browser process ends while the question is up: the web view goes
    // and is made again, and the question with the old one.
    while_asked = [this] {
        engine->web_view->fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        EXPECT_TRUE(pump_until([this] { return closed; }, 2s));
        return UnresponsiveAnswer::reload;
    };
    reports(3);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(closed);
    EXPECT_EQ(reloads(), 0u);
    ASSERT_TRUE(pump_until([this] { return engine->environments_made == 2; }, 2s));
}

}   // namespace
}   // namespace engine_test
