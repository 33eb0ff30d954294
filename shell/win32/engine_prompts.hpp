#pragma once
// Questions to the student, and who may set them off. A permission is asked
// in the window's own question (permission_prompts.hpp), since an answer in
// the engine's prompt may be kept in its profile for good; a user name and
// password in the engine's own dialog (sign_in_prompt.hpp); the launch of
// another application in the engine's own dialog too, each launch counted
// against the program's one hand-off limit. A certificate the engine cannot
// verify is never gone past: its warning page, with its way on, is never
// offered (unreachable_page.hpp).

#include "engine_event.hpp"
#include "shell/result.hpp"
#include "webview2.hpp"

#include "common/permission_answers.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace shell::win32 {

// What a permission request of `kind` asks for: a capability the student is
// asked about (common/permission_queue.hpp), or nothing for a request
// answered without a question, which unasked_request names
// (common/permission_answers.hpp).
std::optional<Capability> asked_capability(COREWEBVIEW2_PERMISSION_KIND kind) noexcept;
UnaskedRequest unasked_request(COREWEBVIEW2_PERMISSION_KIND kind) noexcept;

// LaunchingExternalUriScheme: within the hand-off limit the engine's own
// dialog asks the student; beyond it the launch is cancelled, without one.
HRESULT answer_external_launch(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) noexcept;

// A runtime older than the event below offers its own warning page; the
// window still puts its page in place of a kept address's.

// ServerCertificateErrorDetected of one web view, refused while this lives.
class CertificateErrors {
  public:
    static Result<std::unique_ptr<CertificateErrors>> make(ICoreWebView2* web_view);
    CertificateErrors(const CertificateErrors&) = delete;
    CertificateErrors& operator=(const CertificateErrors&) = delete;
    ~CertificateErrors() = default;

  private:
    CertificateErrors() = default;

    EngineEvent detected_;
};

}   // namespace shell::win32
