#include "fake_engine/fake_engine.hpp"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <utility>

namespace fake_engine {
namespace {

// One such message stands for one queued task. Values from WM_APP upwards are left to
// applications, so it does not collide with the system's own messages to the queue window.
constexpr UINT run_tasks_message = WM_APP + 7;
constexpr wchar_t queue_class[] = L"fake_engine.queue";

// Used for log entries only, since it loses text: each wchar_t outside ASCII becomes one question
// mark. The length in units is kept, so a character stored as a surrogate pair shows as two
// question marks.
std::string narrow(const std::wstring& value) {
    std::string result;
    for (wchar_t c : value)
        result.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return result;
}

// One counter serves every event of every view, so a token names a single registration in the
// whole process. The first token is 1, which leaves a zero-initialised token matching no handler.
INT64 next_token() {
    static INT64 last = 0;
    return ++last;
}

// Ids start at 1, so fire_navigation_starting can take 0 to mean that a new navigation needs an
// id.
UINT64 next_navigation_id() {
    static UINT64 last = 0;
    return ++last;
}

// ICoreWebView2::AddWebResourceRequestedFilter: "*" in a filter matches any
// run of characters.
bool matches(std::wstring_view filter, std::wstring_view uri) {
    // Only the first star is split off here; later ones are left in the remainder and handled by
    // the recursion.
    const std::size_t star = filter.find(L'*');
    if (star == std::wstring_view::npos)
        return filter == uri;
    // Besides rejecting a wrong beginning, this guarantees that the address has at least star
    // characters, so the substr calls below start within it.
    if (!uri.starts_with(filter.substr(0, star)))
        return false;
    const std::wstring_view rest = filter.substr(star + 1);
    // Tries each length the star could cover, from nothing to the whole remainder. For filter
    // "a*c" and address "abc", star is 1 and the rest is "c": at 1 the suffix "bc" fails, at 2 "c"
    // matches. The end position is included so that a trailing star, whose rest is empty, can
    // match the empty suffix.
    for (std::size_t at = star; at <= uri.size(); ++at)
        if (matches(rest, uri.substr(at)))
            return true;
    return false;
}

// ICoreWebView2_14::add_ServerCertificateErrorDetected: the statuses that
// stand for a certificate failure.
bool is_certificate_error(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    // navigate uses the answer to decide whether a failed address also raises
    // ServerCertificateErrorDetected. A status not listed here counts as an ordinary failure, so a
    // new certificate status must be added to the list.
    switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID: return true;
    default: return false;
    }
}

// ICoreWebView2::ExecuteScript runs the script in the top-level document.
// The fake runs no JavaScript; of what a script can do it models one call,
// location.replace() with a string literal, which navigates the document in
// place of its history entry (the HTML Standard's Location.replace()). Of a
// string literal's escapes it reads a quote, a backslash and four hex digits
// after "u".
std::optional<std::wstring> replaced_location(std::wstring_view script) {
    constexpr std::wstring_view open = L"location.replace(\"";
    constexpr std::wstring_view close = L"\")";
    // The opening ends in a quote and the closing begins with one, so a script with a single quote
    // can pass both tests. With 18 and 2 characters, location.replace(") has only 19 and is turned
    // away by the size test; without it the length computed below would wrap around.
    if (!script.starts_with(open) || !script.ends_with(close) || script.size() < open.size() + close.size())
        return std::nullopt;
    const std::wstring_view literal = script.substr(open.size(), script.size() - open.size() - close.size());
    std::wstring address;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        // An unescaped quote ends the literal early, so what follows is more code than the one
        // call modelled here.
        if (literal[i] == L'"')
            return std::nullopt;
        if (literal[i] != L'\\') {
            address += literal[i];
            continue;
        }
        // The next character is taken as it stands and skipped by the pre-increment, so an escaped
        // quote is not mistaken for the end of the literal and an escaped backslash does not start
        // another escape.
        if (i + 1 < literal.size() && (literal[i + 1] == L'"' || literal[i + 1] == L'\\')) {
            address += literal[++i];
        } else if (i + 5 < literal.size() && literal[i + 1] == L'u') {
            // The four digits sit at i + 2 to i + 5, which is why the condition asks for i + 5 to
            // be inside the literal. For the digits 0026 the value is 38, an ampersand. Adding 5
            // here and 1 in the loop passes over all six characters of the escape.
            address += static_cast<wchar_t>(std::stoi(std::wstring(literal.substr(i + 2, 4)), nullptr, 16));
            i += 5;
        } else {
            // Any other escape, or a lone backslash at the end, makes the whole script
            // unrecognised rather than giving a partly decoded address.
            return std::nullopt;
        }
    }
    return address;
}

// A document runs its own scripts as the engine parses it. Of that the fake
// models the one a page of the host's needs: a script element whose whole
// text is one location.replace() call, as above. The address is ASCII.
std::optional<std::wstring> forward_of(std::string_view document) {
    constexpr std::string_view open = "<script>";
    constexpr std::string_view close = "</script>";
    // Only the first script element is looked at, and only when its tag is written exactly like
    // this, in lower case and without attributes. A page with an earlier script of another kind
    // therefore forwards nowhere.
    const std::size_t start = document.find(open);
    if (start == std::string_view::npos)
        return std::nullopt;
    const std::size_t end = document.find(close, start + open.size());
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view script = document.substr(start + open.size(), end - start - open.size());
    // The text is passed on untrimmed, so white space or a semicolon around the call makes
    // replaced_location return nothing.
    return replaced_location(std::wstring(script.begin(), script.end()));
}

}   // namespace

// Returned by reference, so the fake's methods and the tests work on one list. It is built at the
// first use and keeps its entries from one Engine to the next until clear_log is called.
std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

// Kept apart from calls() so that a use of something the fake does not model can be checked for on
// its own.
std::vector<std::string>& unexpected_calls() {
    static std::vector<std::string> log;
    return log;
}

// The name goes into unexpected_calls() only, not into calls(), and the caller gets the usual COM
// answer for an unimplemented method.
HRESULT unexpected_call(const char* method) {
    unexpected_calls().emplace_back(method);
    return E_NOTIMPL;
}

// The caller changes the count through the reference. It is not a log, so clear_log leaves it
// alone: objects may still be alive when the logs are emptied.
int& live_objects() {
    static int count = 0;
    return count;
}

void clear_log() {
    calls().clear();
    unexpected_calls().clear();
}

// A null pointer becomes an empty string, because constructing a std::wstring from null is
// undefined. The result is a copy that does not depend on the caller's buffer.
std::wstring text(LPCWSTR value) {
    return value == nullptr ? std::wstring() : std::wstring(value);
}

// Strings handed out through COM belong to the caller, who frees them with CoTaskMemFree, so they
// must come from the matching allocator. The extra element holds the terminator: "ab" takes three
// wchar_t. The result is null when the allocation fails.
LPWSTR engine_string(const std::wstring& value) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((value.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr)
        std::wmemcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}

// The call is logged before the pointers are checked, so a refused registration shows up too. The
// token is the key under which the handler is stored; adding the same handler twice gives two
// tokens and two registrations, each to be removed separately.
template <class Handler>
HRESULT Handlers<Handler>::add(Handler* handler, EventRegistrationToken* token, const char* name) {
    calls().push_back(std::string("add_") + name);
    if (handler == nullptr || token == nullptr)
        return E_POINTER;
    token->value = next_token();
    handlers_.emplace(token->value, handler);
    return S_OK;
}

// The token alone decides what is removed. A token that was never given out by this event, or that
// has been removed before, erases nothing and yields E_INVALIDARG.
template <class Handler> HRESULT Handlers<Handler>::remove(EventRegistrationToken token, const char* name) {
    calls().push_back(std::string("remove_") + name);
    return handlers_.erase(token.value) == 1 ? S_OK : E_INVALIDARG;
}

// --- event arguments ---

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* value) {
    *value = nullptr;
    if (FAILED(uri_result))
        return uri_result;
    *value = engine_string(uri);
    return S_OK;
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
    *value = redirected;
    return S_OK;
}
HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
    *value = user_initiated;
    return S_OK;
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* value) {
    *value = navigation_id;
    return S_OK;
}
HRESULT NavigationStartingArgs::get_Cancel(BOOL* value) {
    *value = cancel;
    return S_OK;
}
HRESULT NavigationStartingArgs::put_Cancel(BOOL value) {
    calls().push_back("NavigationStarting.put_Cancel " + std::to_string(value));
    cancel = value != FALSE;
    return S_OK;
}

HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* value) {
    *value = success;
    return S_OK;
}
HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
    *value = status;
    return S_OK;
}
HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* value) {
    *value = navigation_id;
    return S_OK;
}

HRESULT ContentLoadingArgs::get_IsErrorPage(BOOL* value) {
    *value = is_error_page;
    return S_OK;
}
HRESULT ContentLoadingArgs::get_NavigationId(UINT64* value) {
    *value = navigation_id;
    return S_OK;
}

HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) {
    *value = kind;
    return S_OK;
}
HRESULT ProcessFailedArgs::get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) {
    // ICoreWebView2ProcessFailedEventArgs2::get_Reason: a browser process's
    // exit is always "unexpected", an unresponsive page always
    // "unresponsive"; the others may have any reason.
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        *value = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
        break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        *value = COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE;
        break;
    // The remaining kinds all report one fixed reason, so a host under test cannot tell them apart
    // by it and has to look at the kind.
    default: *value = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED; break;
    }
    return S_OK;
}
HRESULT ProcessFailedArgs::get_ExitCode(int* value) {
    // ICoreWebView2ProcessFailedEventArgs2::get_ExitCode: STILL_ACTIVE for
    // an unresponsive page, whose process has not exited.
    *value = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE ? 259 : 1;
    return S_OK;
}
HRESULT ProcessFailedArgs::get_ProcessDescription(LPWSTR* value) {
    *value = engine_string(L"");
    return S_OK;
}
HRESULT ProcessFailedArgs::get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** value) {
    // ICoreWebView2ProcessFailedEventArgs2::get_FrameInfosForFailedProcess:
    // null for every kind but a frame's render process; the fake models no
    // frame collection, so a backend that reads it is seen to.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED)
        return unexpected_call("ICoreWebView2ProcessFailedEventArgs2::get_FrameInfosForFailedProcess (frames)");
    *value = nullptr;
    return S_OK;
}

// Common path of all the put methods below. The call is logged first, so an attempt at the refused
// setting can be seen; that setting then fails and gets no new value in put, which therefore holds
// only what was accepted.
HRESULT Settings::record(const char* name, BOOL value) {
    calls().push_back(std::string("Settings.put_") + name + " " + std::to_string(value));
    if (refused == name)
        return E_FAIL;
    put[name] = value != FALSE;
    return S_OK;
}
HRESULT Settings::put_IsScriptEnabled(BOOL value) {
    return record("IsScriptEnabled", value);
}
HRESULT Settings::put_IsWebMessageEnabled(BOOL value) {
    return record("IsWebMessageEnabled", value);
}
HRESULT Settings::put_AreDefaultScriptDialogsEnabled(BOOL value) {
    return record("AreDefaultScriptDialogsEnabled", value);
}
HRESULT Settings::put_IsStatusBarEnabled(BOOL value) {
    return record("IsStatusBarEnabled", value);
}
HRESULT Settings::put_AreDevToolsEnabled(BOOL value) {
    return record("AreDevToolsEnabled", value);
}
HRESULT Settings::put_AreDefaultContextMenusEnabled(BOOL value) {
    return record("AreDefaultContextMenusEnabled", value);
}
HRESULT Settings::put_AreHostObjectsAllowed(BOOL value) {
    return record("AreHostObjectsAllowed", value);
}
HRESULT Settings::put_IsZoomControlEnabled(BOOL value) {
    return record("IsZoomControlEnabled", value);
}
HRESULT Settings::put_IsBuiltInErrorPageEnabled(BOOL value) {
    return record("IsBuiltInErrorPageEnabled", value);
}
HRESULT Settings::put_AreBrowserAcceleratorKeysEnabled(BOOL value) {
    return record("AreBrowserAcceleratorKeysEnabled", value);
}

HRESULT NewWindowRequestedArgs::get_Uri(LPWSTR* value) {
    *value = engine_string(uri);
    return S_OK;
}
HRESULT NewWindowRequestedArgs::get_Handled(BOOL* value) {
    *value = handled;
    return S_OK;
}
HRESULT NewWindowRequestedArgs::put_Handled(BOOL value) {
    calls().push_back("NewWindowRequested.put_Handled " + std::to_string(value));
    handled = value != FALSE;
    return S_OK;
}
HRESULT NewWindowRequestedArgs::get_IsUserInitiated(BOOL* value) {
    *value = user_initiated;
    return S_OK;
}
HRESULT NewWindowRequestedArgs::get_NewWindow(ICoreWebView2** value) {
    ComPtr<ICoreWebView2> handed(new_window);
    *value = handed.Detach();
    return S_OK;
}
HRESULT NewWindowRequestedArgs::put_NewWindow(ICoreWebView2* value) {
    calls().push_back("NewWindowRequested.put_NewWindow");
    // ICoreWebView2NewWindowRequestedEventArgs::put_NewWindow: once set it
    // cannot be changed. The web view must be of the opener's environment
    // and "should not have been navigated previously": read strictly, a
    // web view that ever navigated (the opener itself among them) is
    // refused.
    if (new_window)
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    auto* given = static_cast<WebView*>(value);
    if (given == nullptr || given == opener || given->closed || !given->history.empty() ||
        given->navigation_under_way() != 0)
        return E_INVALIDARG;
    new_window = value;
    return S_OK;
}
HRESULT NewWindowRequestedArgs::GetDeferral(ICoreWebView2Deferral** value) {
    calls().push_back("NewWindowRequested.GetDeferral");
    if (!deferral)
        deferral = make<Deferral>();
    ComPtr<ICoreWebView2Deferral> handed(deferral.Get());
    *value = handed.Detach();
    return S_OK;
}
OpenerGets NewWindowRequestedArgs::opener_gets() const {
    // put_Handled: not handled and no NewWindow, the engine opens a pop-up
    // of its own; handled without one, the opener gets an object "for a
    // testing window" in which no window loads. put_NewWindow: the given
    // web view's top-level window.
    if (new_window)
        return OpenerGets::new_web_view;
    return handled ? OpenerGets::testing_window : OpenerGets::engine_pop_up;
}

HRESULT LaunchingExternalUriSchemeArgs::get_Uri(LPWSTR* value) {
    *value = engine_string(uri);
    return S_OK;
}
HRESULT LaunchingExternalUriSchemeArgs::get_InitiatingOrigin(LPWSTR* value) {
    *value = engine_string(initiating_origin);
    return S_OK;
}
HRESULT LaunchingExternalUriSchemeArgs::get_IsUserInitiated(BOOL* value) {
    *value = user_initiated;
    return S_OK;
}
HRESULT LaunchingExternalUriSchemeArgs::get_Cancel(BOOL* value) {
    *value = cancel;
    return S_OK;
}
HRESULT LaunchingExternalUriSchemeArgs::put_Cancel(BOOL value) {
    calls().push_back("LaunchingExternalUriScheme.put_Cancel " + std::to_string(value));
    cancel = value != FALSE;
    return S_OK;
}

HRESULT PermissionRequestedArgs::get_Uri(LPWSTR* value) {
    *value = engine_string(uri);
    return S_OK;
}
HRESULT PermissionRequestedArgs::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) {
    *value = kind;
    return S_OK;
}
HRESULT PermissionRequestedArgs::get_IsUserInitiated(BOOL* value) {
    *value = user_initiated;
    return S_OK;
}
HRESULT PermissionRequestedArgs::get_State(COREWEBVIEW2_PERMISSION_STATE* value) {
    *value = state;
    return S_OK;
}
// The value decides what follows the event: if it is still the default after the handlers have
// run, fire_permission_requested records a prompt.
HRESULT PermissionRequestedArgs::put_State(COREWEBVIEW2_PERMISSION_STATE value) {
    calls().push_back("PermissionRequested.put_State " + std::to_string(value));
    state = value;
    return S_OK;
}
HRESULT PermissionRequestedArgs::get_Handled(BOOL* value) {
    *value = handled;
    return S_OK;
}
// Stored for the caller of fire_permission_requested to inspect. Setting it does not suppress the
// recorded prompt, which depends on the state alone.
HRESULT PermissionRequestedArgs::put_Handled(BOOL value) {
    calls().push_back("PermissionRequested.put_Handled " + std::to_string(value));
    handled = value != FALSE;
    return S_OK;
}
HRESULT PermissionRequestedArgs::get_SavesInProfile(BOOL* value) {
    *value = saves_in_profile;
    return S_OK;
}
HRESULT PermissionRequestedArgs::put_SavesInProfile(BOOL value) {
    calls().push_back("PermissionRequested.put_SavesInProfile " + std::to_string(value));
    saves_in_profile = value != FALSE;
    return S_OK;
}

HRESULT PermissionRequestedArgs::GetDeferral(ICoreWebView2Deferral** value) {
    calls().push_back("PermissionRequested.GetDeferral");
    if (value == nullptr)
        return E_POINTER;
    ++deferrals_open;
    ComPtr<PermissionRequestedArgs> self(this);
    ComPtr<WebView> view(&view_);
    auto deferral = make<Deferral>([self, view] {
        if (--self->deferrals_open == 0)
            view->settle_permission(*self.Get());
    });
    *value = deferral.Detach();
    return S_OK;
}

HRESULT Deferral::Complete() {
    calls().push_back("Deferral.Complete");
    if (completed)
        return unexpected_call("ICoreWebView2Deferral::Complete (a second time)");
    completed = true;
    // What the engine held for the decision goes once it is made.
    std::function<void()> completed_now = std::move(completed_);
    completed_ = nullptr;
    if (completed_now)
        completed_now();
    return S_OK;
}

HRESULT PermissionSetting::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) {
    *value = kind;
    return S_OK;
}
HRESULT PermissionSetting::get_PermissionOrigin(LPWSTR* value) {
    *value = engine_string(origin);
    return S_OK;
}
HRESULT PermissionSetting::get_PermissionState(COREWEBVIEW2_PERMISSION_STATE* value) {
    *value = state;
    return S_OK;
}

HRESULT PermissionSettings::get_Count(UINT32* value) {
    *value = static_cast<UINT32>(settings.size());
    return S_OK;
}
HRESULT PermissionSettings::GetValueAtIndex(UINT32 index, ICoreWebView2PermissionSetting** value) {
    if (index >= settings.size())
        return E_INVALIDARG;
    ComPtr<ICoreWebView2PermissionSetting> handed(settings[index].Get());
    *value = handed.Detach();
    return S_OK;
}

namespace {

// ICoreWebView2Profile4::SetPermissionState: an origin needs a scheme and a
// host; a path, a query or a fragment after them is ignored. Nothing for
// anything else, which the engine refuses with E_INVALIDARG.
std::optional<std::wstring> origin_of(std::wstring_view address) {
    const std::size_t scheme_end = address.find(L"://");
    if (scheme_end == std::wstring_view::npos || scheme_end == 0)
        return std::nullopt;
    const std::size_t host_end = address.find_first_of(L"/?#", scheme_end + 3);
    const std::wstring_view origin = address.substr(0, host_end);
    if (origin.size() == scheme_end + 3)
        return std::nullopt;
    return std::wstring(origin);
}

}   // namespace

HRESULT Profile::SetPermissionState(COREWEBVIEW2_PERMISSION_KIND kind, LPCWSTR origin,
                                    COREWEBVIEW2_PERMISSION_STATE state,
                                    ICoreWebView2SetPermissionStateCompletedHandler* handler) {
    calls().push_back("Profile.SetPermissionState " + std::to_string(kind) + " " + narrow(text(origin)) + " " +
                      std::to_string(state));
    const std::optional<std::wstring> at = origin_of(text(origin));
    if (!at)
        return E_INVALIDARG;
    ComPtr<ICoreWebView2SetPermissionStateCompletedHandler> held(handler);
    std::shared_ptr<ProfileData> profile = engine_.profile;
    // Asynchronous; the state is saved for good, and DEFAULT erases what
    // was saved.
    engine_.post([profile, held, kind, place = *at, state] {
        if (state == COREWEBVIEW2_PERMISSION_STATE_DEFAULT)
            profile->permissions.erase({place, kind});
        else
            profile->permissions[{place, kind}] = state;
        if (held)
            held->Invoke(S_OK);
    });
    return S_OK;
}

HRESULT
Profile::GetNonDefaultPermissionSettings(ICoreWebView2GetNonDefaultPermissionSettingsCompletedHandler* handler) {
    calls().push_back("Profile.GetNonDefaultPermissionSettings");
    if (handler == nullptr)
        return E_POINTER;
    ComPtr<ICoreWebView2GetNonDefaultPermissionSettingsCompletedHandler> held(handler);
    std::shared_ptr<ProfileData> profile = engine_.profile;
    // The states set in this session and in earlier ones, as they are when
    // the handler is called.
    engine_.post([profile, held] {
        auto list = make<PermissionSettings>();
        for (const auto& [key, state] : profile->permissions)
            list->settings.push_back(make<PermissionSetting>(key.second, key.first, state));
        held->Invoke(S_OK, list.Get());
    });
    return S_OK;
}

HRESULT BasicAuthenticationRequestedArgs::get_Uri(LPWSTR* value) {
    *value = engine_string(uri);
    return S_OK;
}
HRESULT BasicAuthenticationRequestedArgs::get_Challenge(LPWSTR* value) {
    *value = engine_string(challenge);
    return S_OK;
}
HRESULT BasicAuthenticationRequestedArgs::get_Cancel(BOOL* value) {
    *value = cancel;
    return S_OK;
}
// Read by fire_basic_authentication_requested after the handlers; a true value keeps the sign-in
// prompt out of engine_prompts.
HRESULT BasicAuthenticationRequestedArgs::put_Cancel(BOOL value) {
    calls().push_back("BasicAuthenticationRequested.put_Cancel " + std::to_string(value));
    cancel = value != FALSE;
    return S_OK;
}

HRESULT ServerCertificateErrorDetectedArgs::get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) {
    *value = error_status;
    return S_OK;
}
HRESULT ServerCertificateErrorDetectedArgs::get_RequestUri(LPWSTR* value) {
    *value = engine_string(request_uri);
    return S_OK;
}
HRESULT ServerCertificateErrorDetectedArgs::get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* value) {
    *value = action;
    return S_OK;
}
// Read after the handlers by fire_server_certificate_error_detected, which turns the default and
// the allowing action into different prompt entries and records none for any other value.
HRESULT ServerCertificateErrorDetectedArgs::put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION value) {
    calls().push_back("ServerCertificateErrorDetected.put_Action " + std::to_string(value));
    action = value;
    return S_OK;
}

HRESULT WebResourceRequest::get_Uri(LPWSTR* value) {
    *value = engine_string(uri);
    return S_OK;
}

HRESULT WebResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** value) {
    *value = request.Get();
    // The caller receives a reference of its own and releases it, while the argument object keeps
    // the one it holds.
    request->AddRef();
    return S_OK;
}
// The answer is picked up by navigate after the handlers have returned. A later call replaces an
// earlier one, and passing null leaves the request unanswered.
HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* value) {
    calls().push_back("WebResourceRequested.put_Response");
    response = value;
    return S_OK;
}

// --- web view ---

WebView::WebView(Engine& engine) : settings(make<Settings>()), engine_(engine) {}

HRESULT WebView::get_Settings(ICoreWebView2Settings** value) {
    if (closed)
        return closed_error;
    // The temporary pointer takes a reference and Detach passes it to the caller without releasing
    // it, so the caller owns one reference and the view keeps its own.
    ComPtr<ICoreWebView2Settings> handed(settings.Get());
    *value = handed.Detach();
    return S_OK;
}

HRESULT WebView::Navigate(LPCWSTR uri) {
    calls().push_back("Navigate " + narrow(text(uri)));
    if (closed)
        return closed_error;
    if (engine_.navigated)
        engine_.navigated(text(uri));
    // ICoreWebView2::Navigate: NavigationStarting is raised some time after
    // Navigate returns. ICoreWebView2NavigationStartingEventArgs::
    // get_IsUserInitiated: navigations the host starts count as the user's.
    ComPtr<WebView> self(this);
    std::wstring address = text(uri);
    engine_.post([self, address] { self->navigate(address, false, true); });
    return S_OK;
}

// The counterpart of Navigate for navigations a document starts: it adds nothing to calls(), since
// the host made no call, and reports the navigation as not initiated by the user. Posting it lets
// the event being handled finish before the next navigation starts.
void WebView::navigate_by_page(const std::wstring& uri, bool replace) {
    ComPtr<WebView> self(this);
    engine_.post([self, uri, replace] { self->navigate(uri, replace, false); });
}

// With no filters the result is false, and navigate then completes the address successfully with
// an empty document, without asking the host for content.
bool WebView::filtered(const std::wstring& uri) const {
    return std::any_of(filters.begin(), filters.end(),
                       [&](const std::wstring& filter) { return matches(filter, uri); });
}

void WebView::navigate(const std::wstring& uri, bool replace, bool user_initiated) {
    if (closed)
        return;
    auto started = fire_navigation_starting(uri, false, 0, user_initiated);
    if (started->cancel)
        return;   // it has ended already, as cancelled
    load(uri, started->navigation_id, replace ? Entry::replace : Entry::push);
}

void WebView::navigate_by_page_redirected(const std::wstring& uri, const std::wstring& target) {
    ComPtr<WebView> self(this);
    engine_.post([self, uri, target] {
        if (self->closed)
            return;
        auto started = self->fire_navigation_starting(uri);
        if (started->cancel)
            return;
        // The server's answer is a redirect: the navigation goes on, under
        // its own id (the default of a redirect).
        auto redirected = self->fire_navigation_starting(target, true);
        if (redirected->cancel)
            return;
        self->load(target, redirected->navigation_id, Entry::push);
    });
}

void WebView::navigate_by_page_to_application(const std::wstring& uri, const std::wstring& application) {
    ComPtr<WebView> self(this);
    engine_.post([self, uri, application] {
        if (self->closed)
            return;
        auto started = self->fire_navigation_starting(uri);
        if (started->cancel)
            return;
        auto args = make<LaunchingExternalUriSchemeArgs>(application, L"https://tavrinai.com", false);
        self->launching_external_uri_scheme.fire(
            static_cast<ICoreWebView2*>(self.Get()),
            static_cast<ICoreWebView2LaunchingExternalUriSchemeEventArgs*>(args.Get()));
        if (!args->cancel)
            self->engine_prompts.push_back("launch " + narrow(application));
        self->fire_navigation_completed(started->navigation_id, false,
                                        COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    });
}

void WebView::load(const std::wstring& uri, UINT64 id, Entry entry) {
    if (std::find(held_addresses.begin(), held_addresses.end(), uri) != held_addresses.end()) {
        ComPtr<WebView> self(this);
        held_ = [self, uri, id, entry] {
            // A navigation started since has taken the main frame's place.
            if (self->under_way_ != id)
                return;
            self->held_addresses.erase(std::find(self->held_addresses.begin(), self->held_addresses.end(), uri));
            self->load(uri, id, entry);
        };
        return;
    }
    if (auto failing = engine_.unreachable.find(uri); failing != engine_.unreachable.end()) {
        // ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled: a navigation
        // that fails shows the engine's error page, which takes the
        // navigation's history entry. A cancelled navigation and one that
        // ended by going elsewhere (ICoreWebView2_18: ConnectionAborted for
        // a launch) show nothing and leave the page as it was.
        const COREWEBVIEW2_WEB_ERROR_STATUS status = failing->second;
        if (status != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED &&
            status != COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED)
            commit(uri, id, entry, {}, true);
        fire_navigation_completed(id, false, status);
        // ICoreWebView2_14::add_ServerCertificateErrorDetected: after
        // NavigationCompleted with a certificate status, the engine asks
        // the host about the certificate.
        if (is_certificate_error(status))
            fire_server_certificate_error_detected(uri, status);
        return;
    }
    std::string body;
    if (filtered(uri)) {
        // ICoreWebView2::add_WebResourceRequested: a request that matches a
        // filter is the host's to answer. ICoreWebView2NavigationCompletedEventArgs::
        // get_IsSuccess: FALSE for a navigation that ended in an error page,
        // an answer of 4xx among them.
        auto requested = fire_web_resource_requested(uri);
        auto* response = static_cast<WebResourceResponse*>(requested->response.Get());
        if (response == nullptr) {
            commit(uri, id, entry, {}, true);
            fire_navigation_completed(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
            return;
        }
        if (response->status < 200 || response->status > 299) {
            fire_navigation_completed(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
            return;
        }
        body = response->body;
    }
    commit(uri, id, entry, body, false);
    if (std::find(stopped_by_page.begin(), stopped_by_page.end(), uri) != stopped_by_page.end()) {
        fire_navigation_completed(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
        return;
    }
    fire_navigation_completed(id, true);
    if (std::optional<std::wstring> forward = forward_of(document))
        navigate_by_page(*forward, true);
}

void WebView::commit(const std::wstring& uri, UINT64 id, Entry entry, std::string body, bool error_page) {
    switch (entry) {
    case Entry::push:
        history.push_back(uri);
        forward_history.clear();
        break;
    case Entry::replace:
        if (history.empty())
            history.push_back(uri);
        else
            history.back() = uri;
        break;
    case Entry::back:
        forward_history.push_back(history.back());
        history.pop_back();
        break;
    case Entry::forward:
        history.push_back(forward_history.back());
        forward_history.pop_back();
        break;
    }
    source = uri;
    document = std::move(body);
    shows_error_page = error_page;
    auto args = make<ContentLoadingArgs>(id, error_page);
    content_loading.fire(static_cast<ICoreWebView2*>(this),
                         static_cast<ICoreWebView2ContentLoadingEventArgs*>(args.Get()));
    // ICoreWebView2::ExecuteScript: run after NavigationStarting during a
    // navigation, a script runs in the new document, around the time
    // ContentLoading is raised.
    for (const std::wstring& script : std::exchange(scripts_for_next_document_, {}))
        if (std::optional<std::wstring> address = replaced_location(script))
            navigate_by_page(*address, true);
}

void WebView::finish_held_navigation() {
    if (auto task = std::exchange(held_, nullptr))
        task();
}

HRESULT WebView::Reload() {
    calls().push_back("Reload");
    if (closed)
        return closed_error;
    // ICoreWebView2::Reload: as a navigation to the current document's
    // address, with every navigation event; the document keeps its entry.
    if (!source.empty()) {
        ComPtr<WebView> self(this);
        engine_.post([self, address = source] { self->navigate(address, true, true); });
    }
    return S_OK;
}

HRESULT WebView::GoBack() {
    calls().push_back("GoBack");
    if (closed)
        return closed_error;
    ComPtr<WebView> self(this);
    engine_.post([self] { self->go_through_history(Entry::back); });
    return S_OK;
}

HRESULT WebView::GoForward() {
    calls().push_back("GoForward");
    if (closed)
        return closed_error;
    ComPtr<WebView> self(this);
    engine_.post([self] { self->go_through_history(Entry::forward); });
    return S_OK;
}

HRESULT WebView::get_CanGoBack(BOOL* value) {
    if (closed)
        return closed_error;
    *value = history.size() > 1;
    return S_OK;
}

HRESULT WebView::get_CanGoForward(BOOL* value) {
    if (closed)
        return closed_error;
    *value = !forward_history.empty();
    return S_OK;
}

void WebView::go_through_history(Entry direction) {
    // ICoreWebView2::GoBack, GoForward: nothing where the history has no
    // such entry; otherwise a navigation to it, with its events, that
    // loads the entry's address again.
    if (closed || (direction == Entry::back ? history.size() < 2 : forward_history.empty()))
        return;
    const std::wstring target = direction == Entry::back ? history[history.size() - 2] : forward_history.back();
    auto started = fire_navigation_starting(target, false, 0, true);
    if (started->cancel)
        return;
    load(target, started->navigation_id, direction);
}

HRESULT WebView::get_ContainsFullScreenElement(BOOL* value) {
    if (closed)
        return closed_error;
    *value = contains_full_screen_element;
    return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    // The log gets the script's length instead of its text. An entry is written even for a closed
    // view, but the script is not added then.
    calls().push_back("AddScriptToExecuteOnDocumentCreated " + std::to_string(text(script).size()));
    if (closed)
        return closed_error;
    scripts.push_back(text(script));
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> held(handler);
    // The number is the count after the push, so the first script is given the id "script-1".
    const std::wstring id = L"script-" + std::to_wstring(scripts.size());
    // The completion comes through the queue, after this method has returned. The task holds the
    // handler and a copy of the id, so the pointer given to Invoke is valid for the length of that
    // call.
    engine_.post([held, id] {
        calls().push_back("AddScriptToExecuteOnDocumentCreated completed");
        held->Invoke(S_OK, id.c_str());
    });
    return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    calls().push_back("ExecuteScript " + narrow(text(script)));
    if (closed)
        return closed_error;
    if (handler == nullptr)
        return E_POINTER;
    // ICoreWebView2::ExecuteScript: "If the method is run after the
    // NavigationStarting event during a navigation, the script runs in the
    // new document".
    if (under_way_ != 0)
        scripts_for_next_document_.push_back(text(script));
    else if (std::optional<std::wstring> address = replaced_location(text(script)))
        navigate_by_page(*address, true);
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> held(handler);
    engine_.post([held] { held->Invoke(S_OK, L"null"); });
    return S_OK;
}

// ICoreWebView2Controller::Close: after it, adding a handler fails; removing
// one is still recorded, so that a test sees the backend tried.
#define FAKE_EVENT(Event, handlers, Handler)                                                                           \
    HRESULT WebView::add_##Event(Handler* handler, EventRegistrationToken* token) {                                    \
        if (closed) {                                                                                                  \
            calls().push_back("add_" #Event " (closed)");                                                              \
            return closed_error;                                                                                       \
        }                                                                                                              \
        return handlers.add(handler, token, #Event);                                                                   \
    }                                                                                                                  \
    HRESULT WebView::remove_##Event(EventRegistrationToken token) {                                                    \
        if (closed) {                                                                                                  \
            calls().push_back("remove_" #Event " (closed)");                                                           \
            return closed_error;                                                                                       \
        }                                                                                                              \
        return handlers.remove(token, #Event);                                                                         \
    }

FAKE_EVENT(NavigationStarting, navigation_starting, ICoreWebView2NavigationStartingEventHandler)
FAKE_EVENT(NavigationCompleted, navigation_completed, ICoreWebView2NavigationCompletedEventHandler)
FAKE_EVENT(ContentLoading, content_loading, ICoreWebView2ContentLoadingEventHandler)
FAKE_EVENT(FrameNavigationStarting, frame_navigation_starting, ICoreWebView2NavigationStartingEventHandler)
FAKE_EVENT(NewWindowRequested, new_window_requested, ICoreWebView2NewWindowRequestedEventHandler)
FAKE_EVENT(WebResourceRequested, web_resource_requested, ICoreWebView2WebResourceRequestedEventHandler)
FAKE_EVENT(DownloadStarting, download_starting, ICoreWebView2DownloadStartingEventHandler)
FAKE_EVENT(ProcessFailed, process_failed, ICoreWebView2ProcessFailedEventHandler)
FAKE_EVENT(ContainsFullScreenElementChanged, full_screen_changed,
           ICoreWebView2ContainsFullScreenElementChangedEventHandler)
FAKE_EVENT(PermissionRequested, permission_requested, ICoreWebView2PermissionRequestedEventHandler)
FAKE_EVENT(BasicAuthenticationRequested, basic_authentication_requested,
           ICoreWebView2BasicAuthenticationRequestedEventHandler)
FAKE_EVENT(LaunchingExternalUriScheme, launching_external_uri_scheme,
           ICoreWebView2LaunchingExternalUriSchemeEventHandler)
FAKE_EVENT(ServerCertificateErrorDetected, server_certificate_error_detected,
           ICoreWebView2ServerCertificateErrorDetectedEventHandler)
#undef FAKE_EVENT

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    calls().push_back("AddWebResourceRequestedFilter " + narrow(text(uri)) + " " + std::to_string(context));
    if (closed)
        return closed_error;
    // Only the address pattern is kept. The context is logged but takes no part in matching, so a
    // filter applies whatever context it was added for.
    filters.push_back(text(uri));
    return S_OK;
}
HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    calls().push_back("RemoveWebResourceRequestedFilter " + narrow(text(uri)) + " " + std::to_string(context));
    if (closed)
        return closed_error;
    // Every equal pattern goes at once, so one removal undoes two identical additions. The text
    // must equal the one added; it is not matched as a pattern. The call succeeds even if nothing
    // was erased.
    std::erase(filters, text(uri));
    return S_OK;
}

HRESULT WebView::get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* value) {
    if (closed)
        return closed_error;
    *value = memory_target;
    return S_OK;
}
// The level is stored for get_MemoryUsageTargetLevel and has no other effect. After closing, the
// attempt is logged but the former level stays.
HRESULT WebView::put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL value) {
    calls().push_back("put_MemoryUsageTargetLevel " + std::to_string(value));
    if (closed)
        return closed_error;
    memory_target = value;
    return S_OK;
}

ComPtr<NavigationStartingArgs> WebView::fire_navigation_starting(const std::wstring& uri, bool redirected,
                                                                 UINT64 navigation_id, bool user_initiated) {
    // ICoreWebView2::add_NavigationStarting: a redirect raises it again with
    // the id of the navigation it continues, "the same as the original one".
    if (navigation_id == 0)
        navigation_id = redirected && under_way_ != 0 ? under_way_ : next_navigation_id();
    auto args = make<NavigationStartingArgs>(uri, redirected, user_initiated, navigation_id);
    args->uri_result = std::exchange(next_uri_result, S_OK);
    navigation_starting.fire(static_cast<ICoreWebView2*>(this),
                             static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.Get()));
    // ICoreWebView2NavigationStartingEventArgs::put_Cancel: a cancelled
    // navigation ends with NavigationCompleted and OPERATION_CANCELED, and
    // the page stays as it was.
    if (args->cancel)
        fire_navigation_completed(args->navigation_id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    else
        under_way_ = args->navigation_id;   // the main frame's navigation, until it completes
    return args;
}

void WebView::fire_navigation_completed(UINT64 navigation_id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    calls().push_back("NavigationCompleted " + std::to_string(success) + " " + std::to_string(status));
    if (navigation_id == under_way_)
        under_way_ = 0;
    auto args = make<NavigationCompletedArgs>(navigation_id, success, status);
    // ICoreWebView2::AddScriptToExecuteOnDocumentCreated: the scripts run
    // in each new document, before its own scripts.
    if (success)
        run_scripts("main");
    navigation_completed.fire(static_cast<ICoreWebView2*>(this),
                              static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args.Get()));
}

void WebView::fire_frame_document_created(const std::string& frame) {
    // ICoreWebView2::AddScriptToExecuteOnDocumentCreated: "runs on all
    // top-level document and child frame page navigations".
    run_scripts(frame);
}

void WebView::run_scripts(const std::string& frame) {
    // The scripts are counted, not run. With two scripts registered the entry for the main
    // document is "main: 2"; a script added later does not change entries made before it.
    documents_scripted.push_back(frame + ": " + std::to_string(scripts.size()));
}

ComPtr<NavigationStartingArgs> WebView::fire_frame_navigation(const std::string& frame, const std::wstring& uri) {
    // ICoreWebView2::add_FrameNavigationStarting: a child frame's
    // navigation raises this event, not NavigationStarting, with the
    // frame's own navigation id.
    auto args = make<NavigationStartingArgs>(uri, false, false, next_navigation_id());
    frame_navigation_starting.fire(static_cast<ICoreWebView2*>(this),
                                   static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.Get()));
    if (!args->cancel)
        run_scripts(frame);
    return args;
}

ComPtr<NewWindowRequestedArgs> WebView::fire_new_window_requested(const std::wstring& uri, bool user_initiated) {
    auto args = make<NewWindowRequestedArgs>(uri, user_initiated);
    args->opener = this;
    new_window_requested.fire(static_cast<ICoreWebView2*>(this),
                              static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.Get()));
    if (!args->deferred() && args->opener_gets() == OpenerGets::engine_pop_up)
        engine_prompts.push_back("pop-up " + narrow(uri));
    return args;
}

void WebView::opener_sets_location(const NewWindowRequestedArgs& request, const std::wstring& uri) {
    switch (request.opener_gets()) {
    case OpenerGets::engine_pop_up: engine_prompts.push_back("pop-up " + narrow(uri)); break;
    case OpenerGets::testing_window: break;   // nothing loads in it
    case OpenerGets::new_web_view: static_cast<WebView*>(request.new_window.Get())->navigate_by_page(uri); break;
    }
}

void WebView::fire_full_screen(bool contains_full_screen_element_now) {
    // ICoreWebView2::add_ContainsFullScreenElementChanged: raised when the
    // property changes; the handler reads it back.
    contains_full_screen_element = contains_full_screen_element_now;
    // This event has no argument object, so the handlers get null and must read the state from the
    // view.
    full_screen_changed.fire(static_cast<ICoreWebView2*>(this), static_cast<IUnknown*>(nullptr));
}

void WebView::fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    auto args = make<ProcessFailedArgs>(kind);
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
        page_unresponsive = true;
    ++raising_process_failed;
    process_failed.fire(static_cast<ICoreWebView2*>(this),
                        static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.Get()));
    --raising_process_failed;
    // COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: with the
    // browser process, the web view and its controller are closed; the app
    // must make a new one.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        engine_.close_view(this);
        // ICoreWebView2Environment5::add_BrowserProcessExited: the folder
        // is let go, and the event raised, only once every process of the
        // browser has gone; its order against ProcessFailed is not
        // guaranteed. Until then it is held, and refuses to be joined.
        engine_.folder_hold.mark_ending();
        if (!engine_.holds_folder_after_browser_exit) {
            Engine& engine = engine_;
            engine_.post([&engine] { engine.release_user_data_folder(); });
        }
    }
    // A process that exited, the page's own or the browser's with it, has
    // nothing left to report unresponsive.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
        page_unresponsive = false;
}

void WebView::fire_unresponsive(int count, const std::function<void(std::chrono::milliseconds)>& pass_time) {
    // ICoreWebView2::add_ProcessFailed: "Unresponsiveness ... will run every
    // few seconds until the process becomes responsive again", and only for
    // the main frame's render process (ICoreWebView2ProcessFailedEventArgs).
    // The page says nothing of what a Reload does to a process that does not
    // respond; the stricter reading is that it does not make it respond, so
    // the reports go on until the test says the page responds.
    page_unresponsive = true;
    for (int report = 0; report < count && page_unresponsive && !closed; ++report) {
        if (report > 0) {
            pass_time(unresponsive_interval);
            if (!page_unresponsive || closed)
                break;
        }
        fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    }
}

ComPtr<DownloadStartingArgs> WebView::fire_download_starting(const ComPtr<DownloadOperation>& operation,
                                                             const std::wstring& proposed) {
    auto args = make<DownloadStartingArgs>(operation, proposed);
    download_starting.fire(static_cast<ICoreWebView2*>(this),
                           static_cast<ICoreWebView2DownloadStartingEventArgs*>(args.Get()));
    // The operation is started only after the handlers have returned, so it receives the arguments
    // with their choices already made.
    operation->started(*args.Get());
    return args;
}

ComPtr<WebResourceRequestedArgs> WebView::fire_web_resource_requested(const std::wstring& uri) {
    auto args = make<WebResourceRequestedArgs>(uri);
    // The answer must be given while the handlers run: navigate reads the response as soon as this
    // method returns.
    web_resource_requested.fire(static_cast<ICoreWebView2*>(this),
                                static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args.Get()));
    return args;
}

ComPtr<PermissionRequestedArgs>
WebView::fire_permission_requested(const std::wstring& origin, COREWEBVIEW2_PERMISSION_KIND kind, bool user_initiated) {
    auto args = make<PermissionRequestedArgs>(*this, origin, kind, user_initiated);
    // ICoreWebView2PermissionRequestedEventArgs3::put_SavesInProfile: a
    // saved state "becomes the new default behavior for future
    // PermissionRequested events", and browser heuristics may then stop
    // raising the event; read strictly, it is not raised again for that
    // origin and kind, and the saved answer stands.
    if (auto saved = engine_.profile->permissions.find({origin, kind}); saved != engine_.profile->permissions.end()) {
        args->raised = false;
        args->state = saved->second;
        args->settled = true;
        return args;
    }
    permission_requested.fire(static_cast<ICoreWebView2*>(this),
                              static_cast<ICoreWebView2PermissionRequestedEventArgs*>(args.Get()));
    // ICoreWebView2::add_PermissionRequested: with a deferral taken, the
    // page waits until it is complete.
    if (args->deferrals_open == 0)
        settle_permission(*args.Get());
    return args;
}

void WebView::settle_permission(PermissionRequestedArgs& args) {
    if (args.settled)
        return;
    args.settled = true;
    if (closed)
        return;   // the page that asked is gone
    // COREWEBVIEW2_PERMISSION_STATE_DEFAULT: the engine's own behaviour,
    // which normally asks the user. The reference does not say whether that
    // prompt's answer is kept; read strictly, it is saved in the profile as
    // a state set from the event is.
    if (args.state == COREWEBVIEW2_PERMISSION_STATE_DEFAULT) {
        engine_prompts.push_back("permission " + std::to_string(args.kind) + " " + narrow(args.uri));
        engine_.profile->permissions[{args.uri, args.kind}] = engine_.engine_prompt_answer;
        return;
    }
    if (args.saves_in_profile)
        engine_.profile->permissions[{args.uri, args.kind}] = args.state;
}

ComPtr<BasicAuthenticationRequestedArgs> WebView::fire_basic_authentication_requested(const std::wstring& uri,
                                                                                      const std::wstring& challenge) {
    auto args = make<BasicAuthenticationRequestedArgs>(uri, challenge);
    basic_authentication_requested.fire(static_cast<ICoreWebView2*>(this),
                                        static_cast<ICoreWebView2BasicAuthenticationRequestedEventArgs*>(args.Get()));
    // ICoreWebView2_10::add_BasicAuthenticationRequested: unless the host
    // cancels or answers with a user name and password, the engine shows
    // its own sign-in dialog.
    if (!args->cancel)
        engine_prompts.push_back("sign-in " + narrow(uri));
    return args;
}

ComPtr<BasicAuthenticationRequestedArgs> WebView::fire_proxy_authentication_requested(const std::wstring& proxy,
                                                                                      const std::wstring& challenge) {
    // ICoreWebView2BasicAuthenticationRequestedEventArgs::get_Uri: "For
    // proxy authentication requests, this will be the URI of the proxy
    // server", not the address the page asked for.
    return fire_basic_authentication_requested(proxy, challenge);
}

ComPtr<ServerCertificateErrorDetectedArgs>
WebView::fire_server_certificate_error_detected(const std::wstring& uri, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    // Allowing the certificate only leaves an entry in engine_prompts. When navigate raised the
    // event, the navigation has failed by now and is not taken up again.
    auto args = make<ServerCertificateErrorDetectedArgs>(uri, status);
    server_certificate_error_detected.fire(
        static_cast<ICoreWebView2*>(this),
        static_cast<ICoreWebView2ServerCertificateErrorDetectedEventArgs*>(args.Get()));
    // COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION: DEFAULT shows the
    // engine's own warning page, from which the user may go on; ALWAYS_ALLOW
    // goes on at once; CANCEL refuses the request.
    if (args->action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT)
        engine_prompts.push_back("certificate warning " + narrow(uri));
    else if (args->action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW)
        engine_prompts.push_back("certificate allowed " + narrow(uri));
    return args;
}

ComPtr<LaunchingExternalUriSchemeArgs>
WebView::fire_external_uri_scheme_navigation(const std::wstring& uri, const std::wstring& initiating_origin,
                                             bool user_initiated) {
    auto args = make<LaunchingExternalUriSchemeArgs>(uri, initiating_origin, user_initiated);
    // ICoreWebView2_18::add_LaunchingExternalUriScheme: raised after
    // NavigationStarting and before NavigationCompleted, which is
    // unsuccessful with ConnectionAborted whether the launch was cancelled
    // or not.
    auto started = fire_navigation_starting(uri, false, 0, user_initiated);
    // The navigation was refused at its start and has been completed as cancelled, so the launch
    // event is not raised and the returned arguments have been seen by no handler.
    if (started->cancel)
        return args;
    launching_external_uri_scheme.fire(static_cast<ICoreWebView2*>(this),
                                       static_cast<ICoreWebView2LaunchingExternalUriSchemeEventArgs*>(args.Get()));
    // ICoreWebView2LaunchingExternalUriSchemeEventArgs::get_Cancel: unless
    // cancelled, the launch goes on, through the engine's own dialog.
    if (!args->cancel)
        engine_prompts.push_back("launch " + narrow(uri));
    fire_navigation_completed(started->navigation_id, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    return args;
}

std::size_t WebView::handler_count() const {
    return navigation_starting.size() + navigation_completed.size() + content_loading.size() +
           frame_navigation_starting.size() + new_window_requested.size() + web_resource_requested.size() +
           download_starting.size() + process_failed.size() + full_screen_changed.size() + permission_requested.size() +
           basic_authentication_requested.size() + launching_external_uri_scheme.size() +
           server_certificate_error_detected.size();
}

void WebView::close() {
    // ICoreWebView2Controller::Close: the web view releases its references
    // to every event handler, and most later calls fail.
    closed = true;
    navigation_starting.clear();
    navigation_completed.clear();
    content_loading.clear();
    frame_navigation_starting.clear();
    new_window_requested.clear();
    web_resource_requested.clear();
    download_starting.clear();
    process_failed.clear();
    full_screen_changed.clear();
    permission_requested.clear();
    basic_authentication_requested.clear();
    launching_external_uri_scheme.clear();
    server_certificate_error_detected.clear();
}

// --- controller and environment ---

// ICoreWebView2Controller::Close: once closed, the controller's calls fail
// too; a second Close is one of them.
HRESULT Controller::put_Bounds(RECT value) {
    calls().push_back("put_Bounds " + std::to_string(value.left) + "," + std::to_string(value.top) + "," +
                      std::to_string(value.right) + "," + std::to_string(value.bottom));
    if (closed)
        return closed_error;
    bounds = value;
    return S_OK;
}
HRESULT Controller::get_IsVisible(BOOL* value) {
    if (closed)
        return closed_error;
    *value = visible;
    return S_OK;
}
HRESULT Controller::put_IsVisible(BOOL value) {
    calls().push_back("put_IsVisible " + std::to_string(value));
    if (closed)
        return closed_error;
    visible = value != FALSE;
    return S_OK;
}
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    calls().push_back("MoveFocus " + std::to_string(reason));
    return closed ? closed_error : S_OK;
}
HRESULT Controller::NotifyParentWindowPositionChanged() {
    calls().push_back("NotifyParentWindowPositionChanged");
    return closed ? closed_error : S_OK;
}
HRESULT Controller::Close() {
    calls().push_back("Close");
    if (closed)
        return closed_error;
    closed = true;
    web_view_->close();
    return S_OK;
}
HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) {
    if (closed)
        return closed_error;
    *value = default_background;
    return S_OK;
}
HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
    calls().push_back("put_DefaultBackgroundColor " + std::to_string(value.R) + "," + std::to_string(value.G) + "," +
                      std::to_string(value.B) + "," + std::to_string(value.A));
    if (closed)
        return closed_error;
    if (value.A != 0 && value.A != 255)
        return E_INVALIDARG;
    default_background = value;
    return S_OK;
}
HRESULT Controller::get_CoreWebView2(ICoreWebView2** value) {
    if (closed)
        return closed_error;
    ComPtr<ICoreWebView2> web_view(web_view_.Get());
    *value = web_view.Detach();
    return S_OK;
}

HRESULT Environment::CreateCoreWebView2Controller(HWND parent,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    calls().push_back("CreateCoreWebView2Controller");
    engine_.parent = parent;
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> held(handler);
    Engine& engine = engine_;
    HRESULT result = engine.controller_result;
    if (!engine.next_controller_results.empty()) {
        result = engine.next_controller_results.front();
        engine.next_controller_results.pop_front();
    }
    engine_.post([held, &engine, result] {
        if (FAILED(result)) {
            held->Invoke(result, nullptr);
            return;
        }
        // Each creation makes a controller of its own.
        if (engine.controller->handed_out)
            engine.make_view();
        engine.controller->handed_out = true;
        held->Invoke(S_OK, engine.controller.Get());
    });
    return S_OK;
}

HRESULT Environment::QueryInterface(REFIID iid, void** object) {
    if (engine_.without_browser_process_exited && object != nullptr && IsEqualIID(iid, IID_ICoreWebView2Environment5)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return Object::QueryInterface(iid, object);
}

HRESULT Environment::add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                              EventRegistrationToken* token) {
    return browser_process_exited.add(handler, token, "BrowserProcessExited");
}
HRESULT Environment::remove_BrowserProcessExited(EventRegistrationToken token) {
    return browser_process_exited.remove(token, "BrowserProcessExited");
}

HRESULT BrowserProcessExitedArgs::get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) {
    *value = kind;
    return S_OK;
}
HRESULT BrowserProcessExitedArgs::get_BrowserProcessId(UINT32* value) {
    *value = process_id;
    return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
    calls().push_back("CreateWebResourceResponse " + std::to_string(status));
    auto made = make<WebResourceResponse>();
    made->status = status;
    made->reason = text(reason);
    made->headers = text(headers);
    if (content != nullptr) {
        // Tells a response with an empty stream from one without a stream; the body is empty in
        // both.
        made->has_body = true;
        char buffer[4096];
        ULONG read = 0;
        // Reads in pieces until nothing more comes. At the end a stream may return S_FALSE, which
        // counts as success, so the number of bytes read must be tested too. For 5000 bytes the
        // reads give 4096, 904 and 0. Appending by length keeps zero bytes in the body.
        while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
            made->body.append(buffer, read);
    }
    *response = made.Detach();
    return S_OK;
}

// --- the engine ---

HRESULT WebView::get_Profile(ICoreWebView2Profile** value) {
    calls().push_back("get_Profile");
    if (closed)
        return closed_error;
    *value = make<Profile>(engine_).Detach();
    return S_OK;
}

Engine::Engine(std::shared_ptr<ProfileData> profile_on_disk) : profile(std::move(profile_on_disk)) {
    WNDCLASSEXW window_class{.cbSize = sizeof(WNDCLASSEXW),
                             .lpfnWndProc = &Engine::procedure,
                             .hInstance = GetModuleHandleW(nullptr),
                             .lpszClassName = queue_class};
    RegisterClassExW(&window_class);   // fails harmlessly when a former engine registered it
    queue_window_ =
        CreateWindowExW(0, queue_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
    if (queue_window_ == nullptr)
        throw std::runtime_error("the fake engine's queue window could not be made");
    environment = make<Environment>(*this);
    web_view = make<WebView>(*this);
    controller = make<Controller>(web_view, first_background);
}

Engine::~Engine() {
    DestroyWindow(queue_window_);   // its timers go with it
}

void Engine::release_user_data_folder() {
    if (!folder_hold.holds())
        return;
    folder_hold.release();
    calls().push_back("BrowserProcessExited");
    auto args = make<BrowserProcessExitedArgs>(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED, GetCurrentProcessId());
    environment->browser_process_exited.fire(static_cast<ICoreWebView2Environment*>(environment.Get()),
                                             static_cast<ICoreWebView2BrowserProcessExitedEventArgs*>(args.Get()));
}

void Engine::make_view() {
    former_views.emplace_back(controller, web_view);
    web_view = make<WebView>(*this);
    controller = make<Controller>(web_view, first_background);
}

// Finds the controller by comparing addresses, first with the current view and then with the
// former ones. The flag is set directly and not through Controller::Close, so calls() shows no
// Close that the host did not make.
void Engine::close_view(WebView* view) {
    if (view == web_view.Get()) {
        controller->closed = true;
    } else {
        for (auto& [former_controller, former_web_view] : former_views) {
            if (former_web_view.Get() == view)
                former_controller->closed = true;
        }
    }
    view->close();
}

namespace {

// ICoreWebView2Controller2::put_DefaultBackgroundColor: the variable holds
// hex digits, perhaps after "0x", alpha first; fewer than eight mean a
// leading 00, transparent. Without it (or with what is not hex) web views
// start white.
COREWEBVIEW2_COLOR background_from_variable() {
    constexpr COREWEBVIEW2_COLOR white{.A = 255, .R = 255, .G = 255, .B = 255};
    wchar_t value[64] = {};
    const DWORD length = GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", value, 64);
    if (length == 0 || length >= 64)
        return white;
    std::wstring digits(value, length);
    if (digits.starts_with(L"0x") || digits.starts_with(L"0X"))
        digits.erase(0, 2);
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos)
        return white;
    const unsigned long argb = std::stoul(digits, nullptr, 16);
    return COREWEBVIEW2_COLOR{.A = static_cast<BYTE>(argb >> 24),
                              .R = static_cast<BYTE>(argb >> 16),
                              .G = static_cast<BYTE>(argb >> 8),
                              .B = static_cast<BYTE>(argb)};
}

}   // namespace

shell::win32::EnvironmentFactory Engine::factory() {
    return [this](const std::wstring& folder, ICoreWebView2EnvironmentOptions* options,
                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) -> HRESULT {
        calls().push_back("CreateEnvironment");
        // CreateCoreWebView2EnvironmentWithOptions: the thread must be in a
        // single-threaded apartment; CO_E_NOTINITIALIZED without COM,
        // RPC_E_CHANGED_MODE in a multithreaded one.
        APTTYPE apartment{};
        APTTYPEQUALIFIER qualifier{};
        const HRESULT found = CoGetApartmentType(&apartment, &qualifier);
        if (found == CO_E_NOTINITIALIZED ||
            (SUCCEEDED(found) && apartment == APTTYPE_MTA && qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA))
            return CO_E_NOTINITIALIZED;
        if (FAILED(found))
            return found;
        if (apartment == APTTYPE_MTA)
            return RPC_E_CHANGED_MODE;
        user_data_folder = folder;
        language.clear();
        target_browser_version.clear();
        if (options != nullptr) {
            LPWSTR value = nullptr;
            if (SUCCEEDED(options->get_Language(&value)))
                language = text(value);
            CoTaskMemFree(value);
            value = nullptr;
            if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&value)))
                target_browser_version = text(value);
            CoTaskMemFree(value);
        }
        // What a browser process shares only with the same: the options
        // of every version the loader reads (a version these options do
        // not answer takes its defaults, alike in every process) and the
        // variable the loader appends to the arguments. The background
        // colour's variable is the controller's starting value
        // (icorewebview2controller2.md), not an option: not compared.
        bool exclusive = false;
        options_compared = L"Language=" + language + L"\nTargetCompatibleBrowserVersion=" + target_browser_version;
        if (options != nullptr) {
            LPWSTR arguments = nullptr;
            if (SUCCEEDED(options->get_AdditionalBrowserArguments(&arguments)))
                options_compared += L"\nAdditionalBrowserArguments=" + text(arguments);
            CoTaskMemFree(arguments);
            BOOL single_sign_on = FALSE;
            if (SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on)))
                options_compared += single_sign_on ? L"\nAllowSingleSignOn=1" : L"\nAllowSingleSignOn=0";
            ComPtr<ICoreWebView2EnvironmentOptions2> later;
            BOOL exclusive_access = FALSE;
            if (SUCCEEDED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions2,
                                                  reinterpret_cast<void**>(later.GetAddressOf()))) &&
                later && SUCCEEDED(later->get_ExclusiveUserDataFolderAccess(&exclusive_access)))
                exclusive = exclusive_access != FALSE;
        }
        wchar_t appended[1024] = {};
        if (const DWORD length = GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", appended, 1024);
            length > 0 && length < 1024)
            options_compared += L" " + std::wstring(appended, length);
        first_background = background_from_variable();
        if (!controller->handed_out)
            controller->default_background = first_background;   // the controller this environment makes
        ++environments_made;
        ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> held(completed);
        HRESULT result = environment_result;
        if (!next_environment_results.empty()) {
            result = next_environment_results.front();
            next_environment_results.pop_front();
        }
        post([this, held, result, folder_path = folder, compared = options_compared, exclusive] {
            HRESULT answer = result;
            if (SUCCEEDED(answer))
                answer = folder_hold.join(folder_path, compared, exclusive);
            if (FAILED(answer))
                held->Invoke(answer, nullptr);
            else
                held->Invoke(S_OK, environment.Get());
        });
        return S_OK;
    };
}

void Engine::post(std::function<void()> task) {
    // The task is stored before its message is posted, so the message finds it. Each task has one
    // message and the oldest runs first; nothing runs until the thread that made the engine
    // dispatches messages.
    tasks_.push_back(std::move(task));
    PostMessageW(queue_window_, run_tasks_message, 0, 0);
}

void Engine::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    const UINT_PTR id = ++last_timer_;
    timed_tasks_[id] = std::move(task);
    SetTimer(queue_window_, id, static_cast<UINT>(delay.count()), nullptr);
}

LRESULT CALLBACK Engine::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    auto* engine = reinterpret_cast<Engine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == run_tasks_message && engine != nullptr && !engine->tasks_.empty()) {
        auto task = std::move(engine->tasks_.front());
        engine->tasks_.pop_front();
        task();
        return 0;
    }
    if (message == WM_TIMER && engine != nullptr) {
        KillTimer(window, wparam);
        auto found = engine->timed_tasks_.find(wparam);
        if (found != engine->timed_tasks_.end()) {
            auto task = std::move(found->second);
            engine->timed_tasks_.erase(found);
            task();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

template class Handlers<ICoreWebView2StateChangedEventHandler>;
template class Handlers<ICoreWebView2NavigationStartingEventHandler>;
template class Handlers<ICoreWebView2NewWindowRequestedEventHandler>;
template class Handlers<ICoreWebView2WebResourceRequestedEventHandler>;
template class Handlers<ICoreWebView2DownloadStartingEventHandler>;
template class Handlers<ICoreWebView2NavigationCompletedEventHandler>;
template class Handlers<ICoreWebView2ContentLoadingEventHandler>;
template class Handlers<ICoreWebView2ProcessFailedEventHandler>;
template class Handlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler>;
template class Handlers<ICoreWebView2PermissionRequestedEventHandler>;
template class Handlers<ICoreWebView2BasicAuthenticationRequestedEventHandler>;
template class Handlers<ICoreWebView2LaunchingExternalUriSchemeEventHandler>;
template class Handlers<ICoreWebView2ServerCertificateErrorDetectedEventHandler>;
template class Handlers<ICoreWebView2BrowserProcessExitedEventHandler>;

}   // namespace fake_engine
