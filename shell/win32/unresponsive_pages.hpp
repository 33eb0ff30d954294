#pragma once
// The page that stops responding (shell/common/unresponsive_watch.hpp), on
// WebView2. The engine raises ProcessFailed with RENDER_PROCESS_UNRESPONSIVE
// every few seconds while the page's process does not respond, and nothing
// when it responds again; so a report that stops coming for the rule's
// `silence` means it responds again, which the watch's check, run on the
// message loop's timers, finds out. The question
// (unresponsive_question.hpp) is put from the message loop, never from the
// engine's event, and only one at a time; one still open when the page
// responds again or its process exits is closed.

#include "loop_timers.hpp"
#include "unresponsive_question.hpp"
#include "win32.hpp"

#include "common/unresponsive_page.hpp"
#include "common/unresponsive_watch.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace shell::win32 {

// The time the rule sees; the steady clock unless replaced (the tests move
// it themselves).
std::function<UnresponsivePageRule::Clock::time_point()>& unresponsive_page_clock();

class UnresponsivePages {
  public:
    // `owner` answers the window the question is modal on; `reload` reloads
    // the page.
    UnresponsivePages(std::function<HWND()> owner, std::function<void()> reload);
    UnresponsivePages(const UnresponsivePages&) = delete;
    UnresponsivePages& operator=(const UnresponsivePages&) = delete;
    // A question still open is closed.
    ~UnresponsivePages();

    // RENDER_PROCESS_UNRESPONSIVE.
    void not_responding() noexcept;
    // The page's process exited, or the web view went: nothing is waited
    // for any more, and a question still open is closed.
    void process_ended() noexcept;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}   // namespace shell::win32
