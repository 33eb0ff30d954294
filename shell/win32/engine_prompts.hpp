#pragma once
// Questions to the student, and who may set them off. A permission is asked
// in the window's own question (permission_prompts.hpp), since an answer in
// the engine's prompt may be kept in its profile for good; a user name and
// password, and the launch of another application, in the engine's own
// dialogs (in Arabic, its language here). The window decides whether the
// question is put at all, by the common part's rules: a document of an
// address the window keeps may ask, and so may the system's proxy for a
// password; anything else is refused without a question, and every launch
// of another application counts against the program's one hand-off limit.

#include "shell/window.hpp"
#include "webview2.hpp"

#include <string_view>

namespace shell::win32 {

// What happens to a permission request of `kind` from a document the window
// keeps (`kept`) or from anything else.
enum class PermissionAnswer {
    student_question,   // the window asks the student, and the answer holds for the run
    allowed,            // allowed without a question
    refused,            // denied without a question
};
PermissionAnswer permission_answer(COREWEBVIEW2_PERMISSION_KIND kind, bool kept) noexcept;

// BasicAuthenticationRequested, while the main frame loads `main_load`
// (empty when it loads nothing): the engine's sign-in dialog for that load's
// own host and port, when the window keeps its address, and for one of the
// system's proxy servers (system_proxy.hpp), at any time; cancelled
// otherwise.
HRESULT answer_password_request(ICoreWebView2BasicAuthenticationRequestedEventArgs* args, const KeepsAddress& keeps,
                                std::string_view main_load) noexcept;

// LaunchingExternalUriScheme: within the hand-off limit the engine's own
// dialog asks the student; beyond it the launch is cancelled, without one.
HRESULT answer_external_launch(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) noexcept;

}   // namespace shell::win32
