#include "engine_prompts.hpp"

#include "hand_off_limit.hpp"
#include "kept_documents.hpp"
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
    // student says yes or no.
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
    // Several files at once, a recorded class that plays by itself, storage
    // kept through a full disk: the engine's own judgement, as in a browser.
    case COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS:
    case COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY:
    case COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE: return PermissionAnswer::engine_prompt;
    // No page gets these, the portal included, as on Linux: the clipboard's
    // contents, the device's sensors, its files and folders, its installed
    // fonts, a MIDI device's own messages, windows placed on other screens,
    // and whatever a later engine asks that this program does not know.
    default: return PermissionAnswer::refused;
    }
}

HRESULT answer_permission_request(ICoreWebView2PermissionRequestedEventArgs* args, const KeepsAddress& keeps) noexcept {
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    bool kept = false;
    LPWSTR raw = nullptr;
    if (SUCCEEDED(args->get_Uri(&raw))) {
        try {
            kept = kept_web_address(keeps, to_utf8(take_engine_string(raw))).has_value();
        } catch (...) {
            kept = false;   // out of memory for the origin: refused, as an origin the window does not keep
        }
    }
    if (FAILED(args->get_PermissionKind(&kind)))
        kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    if (permission_answer(kind, kept) == PermissionAnswer::engine_prompt)
        return S_OK;
    // For this request only: saved in the profile, a refusal would outlast
    // the run, as no answer of the window does.
    if (auto this_request_only =
            query<ICoreWebView2PermissionRequestedEventArgs3>(args, IID_ICoreWebView2PermissionRequestedEventArgs3))
        this_request_only->put_SavesInProfile(FALSE);
    args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    return S_OK;
}

HRESULT answer_password_request(ICoreWebView2BasicAuthenticationRequestedEventArgs* args, const KeepsAddress& keeps,
                                std::string_view main_load) noexcept {
    bool may_ask = false;
    LPWSTR raw = nullptr;
    if (SUCCEEDED(args->get_Uri(&raw))) {
        try {
            const std::optional<url::Url> requester = url::parse(to_utf8(take_engine_string(raw)));
            const std::optional<std::uint16_t> port = requester ? web_port(*requester) : std::nullopt;
            may_ask =
                port && !main_load.empty() && may_ask_for_password(keeps, main_load, requester->hostname_view(), *port);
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
