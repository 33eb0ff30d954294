#include "sign_in_prompt.hpp"

#include "engine_callback.hpp"
#include "engine_failure.hpp"
#include "system_proxy.hpp"
#include "text.hpp"

#include "common/kept_documents.hpp"

#include <url/url.hpp>

#include <optional>
#include <utility>

namespace shell::win32 {

HRESULT answer_password_request(ICoreWebView2BasicAuthenticationRequestedEventArgs* args, const KeepsAddress& keeps,
                                std::string_view main_load) noexcept {
    bool may_ask = false;
    try {
        const std::optional<url::Url> requester =
            url::parse(to_utf8(engine_address(args, &ICoreWebView2BasicAuthenticationRequestedEventArgs::get_Uri)));
        const std::optional<std::uint16_t> port = requester ? web_port(*requester) : std::nullopt;
        // A proxy's challenge has the proxy server's address; the system's
        // settings tell whether it is the desktop's proxy.
        may_ask = port && may_ask_for_password(keeps, main_load, requester->hostname_view(), *port,
                                               is_system_proxy(requester->hostname_view(), *port));
    } catch (...) {
        may_ask = false;   // out of memory for the address: refused, as one that does not parse
    }
    // Without an answer of ours and not cancelled, the engine shows its
    // sign-in dialog; cancelled, the load goes on without credentials.
    if (!may_ask)
        args->put_Cancel(TRUE);
    return S_OK;
}

SignInPrompt::SignInPrompt(const KeepsAddress& keeps, std::function<std::string()> main_load)
    : keeps_(keeps), main_load_(std::move(main_load)) {}

Result<std::unique_ptr<SignInPrompt>> SignInPrompt::make(ICoreWebView2* web_view, const KeepsAddress& keeps,
                                                         std::function<std::string()> main_load) {
    std::unique_ptr<SignInPrompt> prompt(new SignInPrompt(keeps, std::move(main_load)));
    auto with_sign_in = query<ICoreWebView2_10>(web_view, IID_ICoreWebView2_10);
    if (!with_sign_in)
        return prompt;   // the engine's own dialogs, as said above
    SignInPrompt* answering = prompt.get();
    if (HRESULT added = prompt->requested_.add<&ICoreWebView2_10::add_BasicAuthenticationRequested,
                                               &ICoreWebView2_10::remove_BasicAuthenticationRequested>(
            with_sign_in.Get(),
            BasicAuthenticationRequested::make(
                [answering](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
                    return answer_password_request(args, answering->keeps_,
                                                   answering->main_load_ ? answering->main_load_() : std::string());
                }));
        FAILED(added))
        return engine_failure("password requests could not be answered", added);
    return prompt;
}

}   // namespace shell::win32
