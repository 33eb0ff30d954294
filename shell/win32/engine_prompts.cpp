#include "engine_prompts.hpp"

#include "common/hand_off_limit.hpp"
#include "common/kept_documents.hpp"
#include "system_proxy.hpp"
#include "text.hpp"

#include <url/url.hpp>

#include <optional>
#include <string>

namespace shell::win32 {

PermissionAnswer permission_answer(COREWEBVIEW2_PERMISSION_KIND kind, bool kept) noexcept {
    if (!kept)
        return PermissionAnswer::refused;
    switch (kind) {
    // A class's call, where the student is, the portal's notices: the
    // student says yes or no, in the window's own question.
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return PermissionAnswer::student_question;
    // Several files at once (a lesson's handouts), a recorded class that
    // plays by itself, storage kept through a full disk: what a browser
    // gives a site installed as an app, and the Linux window gives the
    // portal without a question. Answered here rather than left to the
    // engine, whose own judgement or prompt may be saved in the profile.
    case COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS:
    case COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY:
    case COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE: return PermissionAnswer::allowed;
    // No page gets these, the portal included, as on Linux: the clipboard's
    // contents, the device's sensors, its files and folders, its installed
    // fonts, a MIDI device's own messages, windows placed on other screens,
    // and whatever a later engine asks that this program does not know.
    default: return PermissionAnswer::refused;
    }
}

HRESULT answer_password_request(ICoreWebView2BasicAuthenticationRequestedEventArgs* args, const KeepsAddress& keeps,
                                std::string_view main_load) noexcept {
    bool may_ask = false;
    LPWSTR raw = nullptr;
    if (SUCCEEDED(args->get_Uri(&raw))) {
        try {
            const std::optional<url::Url> requester = url::parse(to_utf8(take_engine_string(raw)));
            const std::optional<std::uint16_t> port = requester ? web_port(*requester) : std::nullopt;
            // A proxy's challenge has the proxy server's address; the
            // system's settings tell whether it is the desktop's proxy.
            may_ask = port && may_ask_for_password(keeps, main_load, requester->hostname_view(), *port,
                                                   is_system_proxy(requester->hostname_view(), *port));
        } catch (...) {
            may_ask = false;   // out of memory for the address: refused, as one that does not parse
        }
    }
    // Without an answer of ours and not cancelled, the engine shows its
    // sign-in dialog; cancelled, the load goes on without credentials.
    if (!may_ask)
        args->put_Cancel(TRUE);
    return S_OK;
}

HRESULT answer_external_launch(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) noexcept {
    if (!may_hand_off())
        args->put_Cancel(TRUE);
    return S_OK;
}

}   // namespace shell::win32
