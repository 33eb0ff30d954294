/*
 * Turns the engine's questions into the program's own answers: permission kinds become
 * capabilities or named unasked requests, external launches are let through or cancelled, and
 * certificate errors are refused. The functions keep no state here; only the certificate
 * subscription lives on, in the object its caller holds.
 */
#include "engine_prompts.hpp"

#include "engine_callback.hpp"
#include "engine_failure.hpp"
#include "unreachable_page.hpp"

#include "common/hand_off_limit.hpp"

#include <utility>

namespace shell::win32 {

// Ask this first: a microphone request gives a capability here, but unasked_request would call it
// merely other.
std::optional<Capability> asked_capability(COREWEBVIEW2_PERMISSION_KIND kind) noexcept {
    switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return Capability::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return Capability::camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: return Capability::location;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return Capability::notifications;
    default: return std::nullopt;
    }
}

UnaskedRequest unasked_request(COREWEBVIEW2_PERMISSION_KIND kind) noexcept {
    switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS: return UnaskedRequest::several_downloads;
    case COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY: return UnaskedRequest::autoplay;
    case COREWEBVIEW2_PERMISSION_KIND_PERSISTENT_STORAGE: return UnaskedRequest::persistent_storage;
    // The clipboard's contents, the device's sensors, its files and folders,
    // its installed fonts, a MIDI device's own messages, windows placed on
    // other screens, and whatever a later engine asks that this program
    // does not know.
    default: return UnaskedRequest::other;
    }
}

HRESULT answer_external_launch(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) noexcept {
    // Left uncancelled, the event takes its default course, which is the engine's dialog.
    if (!may_hand_off())
        args->put_Cancel(TRUE);
    return S_OK;
}

Result<std::unique_ptr<CertificateErrors>> CertificateErrors::make(ICoreWebView2* web_view) {
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<CertificateErrors> errors(new CertificateErrors());
    auto with_certificates = query<ICoreWebView2_14>(web_view, IID_ICoreWebView2_14);
    // Success with nothing subscribed: an error here would make EngineView::attach fail, and with
    // it the whole web view, on an older runtime.
    if (!with_certificates)
        return errors;
    // The handler captures nothing, so it holds no pointer into the object that owns its
    // subscription.
    HRESULT added = errors->detected_.add<&ICoreWebView2_14::add_ServerCertificateErrorDetected,
                                          &ICoreWebView2_14::remove_ServerCertificateErrorDetected>(
        with_certificates.Get(), ServerCertificateErrorDetected::make(
                                     [](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
                                         return refuse_certificate_error(args);
                                     }));
    if (FAILED(added))
        return engine_failure("certificate errors could not be refused", added);
    return errors;
}

}   // namespace shell::win32
