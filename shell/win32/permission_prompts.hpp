#pragma once
// Permission requests of the engine (PermissionRequested), answered by the
// window itself, never by the engine's own prompt, and never saved in the
// engine's profile: every state the window sets is for the request alone
// (SavesInProfile FALSE). The camera, the microphone, the location and
// notifications of an origin the window keeps are put to the student in the
// window's question (permission_question.hpp); the answer holds per origin
// and capability for the rest of the run (shell::PermissionAnswers), as on
// Linux. The other kinds are answered without a question, by the common
// rule (shell::allowed_without_question).
//
// The question is never asked inside the engine's callback: the request's
// deferral is taken, and the question is asked from the message loop, after
// which the deferral completes. Requests that come while a question is open
// wait their turn; a camera and a microphone request of one origin waiting
// together make one question. When the web view goes, every waiting request
// is refused.

#include "engine_event.hpp"
#include "loop_timers.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"
#include "webview2.hpp"

#include "common/permission_answers.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace shell::win32 {

class PermissionPrompts {
  public:
    PermissionPrompts();
    PermissionPrompts(const PermissionPrompts&) = delete;
    PermissionPrompts& operator=(const PermissionPrompts&) = delete;
    ~PermissionPrompts();

    // PermissionRequested of a web view in `owner`, whose kept addresses are
    // `keeps`.
    HRESULT on_requested(ICoreWebView2PermissionRequestedEventArgs* args, const KeepsAddress& keeps,
                         HWND owner) noexcept;

    // The web view goes: every request still waiting is refused, for itself
    // only. The answers given stay for the run.
    void end_questions() noexcept;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// The window's permission question in one web view: PermissionRequested is
// answered by `prompts` from here until this goes, which refuses every
// request still waiting. Nor may the answers of earlier runs stand in the
// engine's profile (saved_permissions.hpp).
class PermissionRequests {
  public:
    // `prompts` and `keeps` outlive this; `owner` answers the window the
    // question is modal on.
    static Result<std::unique_ptr<PermissionRequests>> make(ICoreWebView2* web_view, PermissionPrompts& prompts,
                                                            const KeepsAddress& keeps, std::function<HWND()> owner);
    PermissionRequests(const PermissionRequests&) = delete;
    PermissionRequests& operator=(const PermissionRequests&) = delete;
    ~PermissionRequests();

  private:
    PermissionRequests(PermissionPrompts& prompts, const KeepsAddress& keeps, std::function<HWND()> owner);

    PermissionPrompts& prompts_;
    const KeepsAddress& keeps_;
    std::function<HWND()> owner_;
    EngineEvent requested_;
};

}   // namespace shell::win32
