#pragma once
// The question put to the student when the page has not responded for a
// while: in Arabic, right to left, "the page is not responding", with two
// answers, wait (the default: nothing is lost) and reload. It is a task
// dialog, modal on the window, with buttons of its own wording; the window
// closes it itself when what it asks about is settled.

#include "win32.hpp"

#include <functional>

namespace shell::win32 {

enum class UnresponsiveAnswer {
    wait,
    reload,
    closed,   // closed by the window, since the page responds again or its process exited
};

// Closes the question while it is open; it then answers `closed`.
using CloseQuestion = std::function<void()>;

// Asks, modal on `owner`, and answers once the question is gone. `opened`
// is called once the question shows, with the way to close it.
using UnresponsiveQuestion =
    std::function<UnresponsiveAnswer(HWND owner, const std::function<void(CloseQuestion)>& opened)>;

// The task dialog. A system without task dialogs, or one that cannot show
// it, answers `wait`: the page is left as it is, with the engine's own keys
// to reload it.
UnresponsiveAnswer ask_whether_to_wait(HWND owner, const std::function<void(CloseQuestion)>& opened) noexcept;

// The question the window puts; ask_whether_to_wait unless replaced (the
// tests answer it themselves).
UnresponsiveQuestion& unresponsive_question();

}   // namespace shell::win32
