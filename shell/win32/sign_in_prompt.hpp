#pragma once
// A user name and password asked for by a server or a proxy
// (BasicAuthenticationRequested), in the engine's own sign-in dialog, in
// Arabic, its language here. Whether it is put at all is the common rule's
// (common/kept_documents.hpp): the main frame's own load of an address the
// window keeps may ask for its own host and port, and so may one of the
// system's proxy servers (system_proxy.hpp), at any time; anything else is
// cancelled without a dialog. A runtime older than the event asks with its
// own dialog, for every page: the one place the window's rule cannot reach.

#include "engine_event.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"
#include "webview2.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace shell::win32 {

// The rule for one request, while the main frame loads `main_load` (empty
// when it loads nothing).
HRESULT answer_password_request(ICoreWebView2BasicAuthenticationRequestedEventArgs* args, const KeepsAddress& keeps,
                                std::string_view main_load) noexcept;

class SignInPrompt {
  public:
    // `main_load` answers the address the main frame is loading, once the
    // navigation check let it through and until it ends. `keeps` outlives
    // this.
    static Result<std::unique_ptr<SignInPrompt>> make(ICoreWebView2* web_view, const KeepsAddress& keeps,
                                                      std::function<std::string()> main_load);
    SignInPrompt(const SignInPrompt&) = delete;
    SignInPrompt& operator=(const SignInPrompt&) = delete;
    ~SignInPrompt() = default;

  private:
    SignInPrompt(const KeepsAddress& keeps, std::function<std::string()> main_load);

    const KeepsAddress& keeps_;
    std::function<std::string()> main_load_;
    EngineEvent requested_;
};

}   // namespace shell::win32
