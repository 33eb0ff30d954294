#pragma once
// The engine's own questions to the student, and who may set them off. The
// engine asks in its own prompts (in Arabic, its language here) for a
// permission, a user name and password, or the launch of another
// application; the window decides only whether the question is put at all,
// by the common part's rules: a document of an address the window keeps may
// ask, anything else is refused without a question, and every launch of
// another application counts against the program's one hand-off limit.

#include "shell/window.hpp"
#include "webview2.hpp"

#include <string_view>

namespace shell::win32 {

// What happens to a permission request of `kind` from a document the window
// keeps (`kept`) or from anything else.
enum class PermissionAnswer {
    engine_prompt,   // left at the engine's default: its own prompt asks the student
    refused,         // denied without a question
};
PermissionAnswer permission_answer(COREWEBVIEW2_PERMISSION_KIND kind, bool kept) noexcept;

// PermissionRequested: answered by permission_answer for the origin that
// asks. A refusal is not saved in the profile.
HRESULT answer_permission_request(ICoreWebView2PermissionRequestedEventArgs* args, const KeepsAddress& keeps) noexcept;

// BasicAuthenticationRequested, while the main frame loads `main_load`
// (empty when it loads nothing): the engine's sign-in dialog only for that
// load's own host and port, when the window keeps its address; cancelled
// otherwise.
HRESULT answer_password_request(ICoreWebView2BasicAuthenticationRequestedEventArgs* args, const KeepsAddress& keeps,
                                std::string_view main_load) noexcept;

// LaunchingExternalUriScheme: within the hand-off limit the engine's own
// dialog asks the student; beyond it the launch is cancelled, without one.
HRESULT answer_external_launch(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) noexcept;

}   // namespace shell::win32
