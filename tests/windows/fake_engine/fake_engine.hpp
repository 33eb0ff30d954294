#pragma once
// A fake WebView2 engine: objects implementing the SDK's own COM interfaces
// (environment, controller, web view, event arguments, download operation,
// web resources), which record every call and never touch a network or a
// browser. Completions are delivered later, from the thread's message loop,
// as the real engine delivers them, so the backend's waiting is exercised.
// A test fires the engine's events through the methods named fire_*.

#include "engine_environment.hpp"
#include "fake_engine/call_log.hpp"
#include "fake_engine/stubs.hpp"
#include "fake_engine/user_data_folder.hpp"
#include "handles.hpp"
#include "webview2.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake_engine {

using shell::win32::ComPtr;

// Reference counting and QueryInterface for a stub and the IIDs it answers.
template <class Stub, const IID&... iids> class Object : public Stub {
  public:
    Object() { ++live_objects(); }
    virtual ~Object() { --live_objects(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || (IsEqualIID(iid, iids) || ...)) {
            *object = static_cast<Stub*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

  private:
    std::atomic<ULONG> references_{1};
};

// Made with one reference, owned by the returned pointer.
template <class T, class... Arguments> ComPtr<T> make(Arguments&&... arguments) {
    ComPtr<T> object;
    object.Attach(new T(std::forward<Arguments>(arguments)...));
    return object;
}

std::wstring text(LPCWSTR value);
LPWSTR engine_string(const std::wstring& value);   // CoTaskMemAlloc'ed, as the engine hands strings out

// The engine's handlers of one event, by token.
template <class Handler> class Handlers {
  public:
    HRESULT add(Handler* handler, EventRegistrationToken* token, const char* name);
    HRESULT remove(EventRegistrationToken token, const char* name);
    template <class... Arguments> void fire(Arguments... arguments) {
        auto copy = handlers_;   // a handler may remove itself
        for (auto& [token, handler] : copy)
            handler->Invoke(arguments...);
    }
    std::size_t size() const { return handlers_.size(); }
    void clear() { handlers_.clear(); }

  private:
    std::map<INT64, ComPtr<Handler>> handlers_;
};

// The error of every call on a controller or web view after it was closed.
// ICoreWebView2Controller::Close: "After running Close, most methods will
// fail"; the runtime answers them with this code.
inline const HRESULT closed_error = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

class NavigationStartingArgs final
    : public Object<StubICoreWebView2NavigationStartingEventArgs, IID_ICoreWebView2NavigationStartingEventArgs> {
  public:
    NavigationStartingArgs(std::wstring address, bool is_redirected, bool by_user, UINT64 id)
        : uri(std::move(address)), redirected(is_redirected), user_initiated(by_user), navigation_id(id) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
    std::wstring uri;
    bool redirected;
    bool user_initiated;
    UINT64 navigation_id;
    bool cancel = false;
    HRESULT uri_result = S_OK;   // what get_Uri answers; a COM call may fail (out of memory)
};

class NavigationCompletedArgs final
    : public Object<StubICoreWebView2NavigationCompletedEventArgs, IID_ICoreWebView2NavigationCompletedEventArgs> {
  public:
    NavigationCompletedArgs(UINT64 id, bool succeeded, COREWEBVIEW2_WEB_ERROR_STATUS error)
        : navigation_id(id), success(succeeded), status(error) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
    UINT64 navigation_id;
    bool success;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
};

// ICoreWebView2::add_ContentLoading: raised as the main frame's new
// document (or the engine's error page in its place) starts loading, after
// NavigationStarting and before NavigationCompleted.
class ContentLoadingArgs final
    : public Object<StubICoreWebView2ContentLoadingEventArgs, IID_ICoreWebView2ContentLoadingEventArgs> {
  public:
    ContentLoadingArgs(UINT64 id, bool error_page) : navigation_id(id), is_error_page(error_page) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
    UINT64 navigation_id;
    bool is_error_page;
};

class ProcessFailedArgs final
    : public Object<StubICoreWebView2ProcessFailedEventArgs2, IID_ICoreWebView2ProcessFailedEventArgs,
                    IID_ICoreWebView2ProcessFailedEventArgs2> {
  public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND failed) : kind(failed) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override;
    HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) override;
    HRESULT STDMETHODCALLTYPE get_ExitCode(int* value) override;
    HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection** value) override;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

// What the backend put into the web view's settings, by name; what it did
// not put keeps the engine's default.
class Settings final : public Object<StubICoreWebView2Settings3, IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2,
                                     IID_ICoreWebView2Settings3> {
  public:
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override;

    std::map<std::string, bool> put;
    std::string refused;   // a setting whose put fails, as a runtime may refuse one

  private:
    HRESULT record(const char* name, BOOL value);
};

// ICoreWebView2NewWindowRequestedEventArgs::get_Uri, the addresses it
// carries when a page opens no address of its own: window.open() without one asks for about:blank, and a target the
// engine blocked itself (a pop-up it did not let through) for
// about:blank#blocked.
inline constexpr wchar_t window_open_without_address[] = L"about:blank";
inline constexpr wchar_t blocked_new_window[] = L"about:blank#blocked";

class WebView;

// ICoreWebView2NewWindowRequestedEventArgs::put_Handled and put_NewWindow:
// what window.open() gives the opener once the handlers have run.
enum class OpenerGets {
    engine_pop_up,    // not handled, no NewWindow: a pop-up window of the engine's own
    testing_window,   // handled, no NewWindow: a stand-in object; nothing loads in it, ever
    new_web_view,     // the NewWindow web view's top-level window
};

// ICoreWebView2Deferral: the engine waits for Complete before it reads the
// answer of the event it was taken on; Complete "should only be run once",
// which the fake reads strictly: a second one is an unexpected call.
class Deferral final : public Object<StubICoreWebView2Deferral, IID_ICoreWebView2Deferral> {
  public:
    explicit Deferral(std::function<void()> on_complete = {}) : completed_(std::move(on_complete)) {}
    HRESULT STDMETHODCALLTYPE Complete() override;
    bool completed = false;

  private:
    std::function<void()> completed_;
};

class NewWindowRequestedArgs final
    : public Object<StubICoreWebView2NewWindowRequestedEventArgs, IID_ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    NewWindowRequestedArgs(std::wstring address, bool by_user) : uri(std::move(address)), user_initiated(by_user) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** value) override;
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* value) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override;
    // What the opener got, read once the handlers have run and a deferral
    // taken has been completed. GetDeferral: while deferred, the opener
    // holds an un-navigated window that is settled when it completes.
    OpenerGets opener_gets() const;
    bool deferred() const { return deferral && !deferral->completed; }
    ComPtr<Deferral> deferral;
    std::wstring uri;
    bool user_initiated;
    bool handled = false;
    ComPtr<ICoreWebView2> new_window;
    WebView* opener = nullptr;
};

// ICoreWebView2_18::add_LaunchingExternalUriScheme: a navigation to an
// address of a scheme registered with the system asks the host first.
class LaunchingExternalUriSchemeArgs final : public Object<StubICoreWebView2LaunchingExternalUriSchemeEventArgs,
                                                           IID_ICoreWebView2LaunchingExternalUriSchemeEventArgs> {
  public:
    LaunchingExternalUriSchemeArgs(std::wstring address, std::wstring origin, bool by_user)
        : uri(std::move(address)), initiating_origin(std::move(origin)), user_initiated(by_user) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_InitiatingOrigin(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
    std::wstring uri;
    std::wstring initiating_origin;
    bool user_initiated;
    bool cancel = false;
};

class WebView;

class PermissionRequestedArgs final
    : public Object<StubICoreWebView2PermissionRequestedEventArgs3, IID_ICoreWebView2PermissionRequestedEventArgs,
                    IID_ICoreWebView2PermissionRequestedEventArgs2, IID_ICoreWebView2PermissionRequestedEventArgs3> {
  public:
    PermissionRequestedArgs(WebView& view, std::wstring origin, COREWEBVIEW2_PERMISSION_KIND asked, bool by_user)
        : uri(std::move(origin)), kind(asked), user_initiated(by_user), view_(view) {}
    // ICoreWebView2PermissionRequestedEventArgs::GetDeferral: the decision
    // is made later, when every deferral taken is complete.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* value) override;
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override;
    std::wstring uri;   // the origin of the content that asks
    COREWEBVIEW2_PERMISSION_KIND kind;
    bool user_initiated;
    // ICoreWebView2PermissionRequestedEventArgs::get_State: DEFAULT until
    // the host says otherwise. ICoreWebView2PermissionRequestedEventArgs3::
    // put_SavesInProfile: a state set here is saved in the profile unless
    // the host says not to.
    COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    bool handled = false;
    bool saves_in_profile = true;
    // Raised to the host at all (not when the profile holds a saved answer),
    // deferrals still open, and whether the engine has read the answer.
    bool raised = true;
    int deferrals_open = 0;
    bool settled = false;

  private:
    WebView& view_;
};

// What the engine keeps in a profile on disk, beyond one Engine's life: an
// Engine made on the same ProfileData is a later run of the program.
struct ProfileData {
    // ICoreWebView2PermissionRequestedEventArgs3::put_SavesInProfile: the
    // permission states saved for good, by origin and kind.
    std::map<std::pair<std::wstring, COREWEBVIEW2_PERMISSION_KIND>, COREWEBVIEW2_PERMISSION_STATE> permissions;
};

class PermissionSetting final : public Object<StubICoreWebView2PermissionSetting, IID_ICoreWebView2PermissionSetting> {
  public:
    PermissionSetting(COREWEBVIEW2_PERMISSION_KIND asked, std::wstring at, COREWEBVIEW2_PERMISSION_STATE saved)
        : kind(asked), origin(std::move(at)), state(saved) {}
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) override;
    HRESULT STDMETHODCALLTYPE get_PermissionOrigin(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_PermissionState(COREWEBVIEW2_PERMISSION_STATE* value) override;
    COREWEBVIEW2_PERMISSION_KIND kind;
    std::wstring origin;
    COREWEBVIEW2_PERMISSION_STATE state;
};

class PermissionSettings final : public Object<StubICoreWebView2PermissionSettingCollectionView,
                                               IID_ICoreWebView2PermissionSettingCollectionView> {
  public:
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override;
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2PermissionSetting** value) override;
    std::vector<ComPtr<PermissionSetting>> settings;
};

class Engine;

// ICoreWebView2_13::get_Profile: the web view's profile, here for its
// permission settings (ICoreWebView2Profile4).
class Profile final : public Object<StubICoreWebView2Profile4, IID_ICoreWebView2Profile, IID_ICoreWebView2Profile2,
                                    IID_ICoreWebView2Profile3, IID_ICoreWebView2Profile4> {
  public:
    explicit Profile(Engine& engine) : engine_(engine) {}
    HRESULT STDMETHODCALLTYPE SetPermissionState(COREWEBVIEW2_PERMISSION_KIND kind, LPCWSTR origin,
                                                 COREWEBVIEW2_PERMISSION_STATE state,
                                                 ICoreWebView2SetPermissionStateCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    GetNonDefaultPermissionSettings(ICoreWebView2GetNonDefaultPermissionSettingsCompletedHandler* handler) override;

  private:
    Engine& engine_;
};

class BasicAuthenticationRequestedArgs final : public Object<StubICoreWebView2BasicAuthenticationRequestedEventArgs,
                                                             IID_ICoreWebView2BasicAuthenticationRequestedEventArgs> {
  public:
    BasicAuthenticationRequestedArgs(std::wstring address, std::wstring sent_challenge)
        : uri(std::move(address)), challenge(std::move(sent_challenge)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_Challenge(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
    std::wstring uri;   // the request that met the challenge (the proxy's, for a proxy)
    std::wstring challenge;
    bool cancel = false;
};

class ServerCertificateErrorDetectedArgs final
    : public Object<StubICoreWebView2ServerCertificateErrorDetectedEventArgs,
                    IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs> {
  public:
    ServerCertificateErrorDetectedArgs(std::wstring address, COREWEBVIEW2_WEB_ERROR_STATUS error)
        : request_uri(std::move(address)), error_status(error) {}
    HRESULT STDMETHODCALLTYPE get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override;
    HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* value) override;
    HRESULT STDMETHODCALLTYPE put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION value) override;
    std::wstring request_uri;
    COREWEBVIEW2_WEB_ERROR_STATUS error_status;
    // ICoreWebView2ServerCertificateErrorDetectedEventArgs::get_Action:
    // DEFAULT until the host says otherwise.
    COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
};

class Engine;
class DownloadStartingArgs;

// A download as the engine runs it (fake_downloads.cpp). A test drives what
// the network and the disk do through the methods below the interface; what
// the backend calls answers as the reference says.
class DownloadOperation final : public Object<StubICoreWebView2DownloadOperation, IID_ICoreWebView2DownloadOperation> {
  public:
    DownloadOperation(Engine& engine, std::wstring address, INT64 total_bytes = -1);
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* value) override;
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* value) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* value) override;
    HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* value) override;
    HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE Resume() override;

    // What the engine does once DownloadStarting has been answered.
    void started(const DownloadStartingArgs& answered);
    // Bytes arrive and are written to the partial file.
    void receive(std::string_view bytes);
    // The connection breaks; `resumable` is what CanResume then answers.
    void interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason, bool resumable);
    // The engine starts an interrupted download again on its own, from byte 0.
    void resume_by_itself();
    // The partial file takes the result name and the download completes.
    // `meanwhile` is what another program does to the completed file before
    // the state change is told (a virus scanner opening it).
    void complete(const std::function<void(const std::wstring& file)>& meanwhile = {});

    // Where the engine writes until the download completes.
    std::wstring partial_file() const { return result_file_path + L".crdownload"; }

    std::wstring uri;
    std::wstring result_file_path;   // taken from the starting event's final answer
    INT64 total;
    INT64 received = 0;
    // The body came with a Content-Encoding (gzip, br): `total` is the
    // Content-Length, of the encoded bytes, while `received` counts the
    // decoded bytes written to the file, so the two differ when complete.
    bool content_encoded = false;
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON interrupt_reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    bool can_resume = false;
    Handlers<ICoreWebView2StateChangedEventHandler> state_changed;

  private:
    bool closed() const;
    void write_partial(std::string_view bytes, bool from_start);
    void release_partial() noexcept;
    void tell_state();

    Engine& engine_;
    shell::win32::UniqueHandle partial_;   // open while the engine writes
};

class DownloadStartingArgs final
    : public Object<StubICoreWebView2DownloadStartingEventArgs, IID_ICoreWebView2DownloadStartingEventArgs> {
  public:
    DownloadStartingArgs(ComPtr<DownloadOperation> download, std::wstring proposed)
        : operation(std::move(download)), result_file_path(std::move(proposed)) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** value) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    ComPtr<DownloadOperation> operation;
    std::wstring result_file_path;
    bool cancel = false;
    bool handled = false;
};

// A main-frame navigation of the engine's current web view whose answer is
// a file (a link to an attachment):
// NavigationStarting, then, unless it was cancelled, DownloadStarting for the
// operation this makes, with `proposed` as the engine's own path, and the
// end of the navigation, which leaves the page as it was. The reference
// gives no order between DownloadStarting and that NavigationCompleted;
// `completed_first` picks one. Answers the operation, or null when the
// navigation was cancelled.
ComPtr<DownloadOperation> download_by_navigation(Engine& engine, const std::wstring& uri, const std::wstring& proposed,
                                                 INT64 total, bool completed_first);

class WebResourceRequest final
    : public Object<StubICoreWebView2WebResourceRequest, IID_ICoreWebView2WebResourceRequest> {
  public:
    explicit WebResourceRequest(std::wstring address) : uri(std::move(address)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    std::wstring uri;
};

class WebResourceResponse final
    : public Object<StubICoreWebView2WebResourceResponse, IID_ICoreWebView2WebResourceResponse> {
  public:
    std::string body;   // what the stream held, read once when the response was made
    bool has_body = false;
    int status = 0;
    std::wstring reason;
    std::wstring headers;
};

class WebResourceRequestedArgs final
    : public Object<StubICoreWebView2WebResourceRequestedEventArgs, IID_ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    explicit WebResourceRequestedArgs(std::wstring address) : request(make<WebResourceRequest>(std::move(address))) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** value) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override;
    ComPtr<WebResourceRequest> request;
    ComPtr<ICoreWebView2WebResourceResponse> response;
};

class Engine;

class WebView final
    : public Object<StubICoreWebView2_19, IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3,
                    IID_ICoreWebView2_4, IID_ICoreWebView2_5, IID_ICoreWebView2_6, IID_ICoreWebView2_7,
                    IID_ICoreWebView2_8, IID_ICoreWebView2_9, IID_ICoreWebView2_10, IID_ICoreWebView2_11,
                    IID_ICoreWebView2_12, IID_ICoreWebView2_13, IID_ICoreWebView2_14, IID_ICoreWebView2_15,
                    IID_ICoreWebView2_16, IID_ICoreWebView2_17, IID_ICoreWebView2_18, IID_ICoreWebView2_19> {
  public:
    explicit WebView(Engine& engine);
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE GoBack() override;
    HRESULT STDMETHODCALLTYPE GoForward() override;
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                          EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* value) override;
    HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL value) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(
        ICoreWebView2BasicAuthenticationRequestedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_LaunchingExternalUriScheme(
        ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_LaunchingExternalUriScheme(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
        ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ServerCertificateErrorDetected(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** value) override;

    // The engine's events, as a page would cause them. A navigation id of 0
    // starts a new navigation, or, for a redirect, continues the one under
    // way (ICoreWebView2::add_NavigationStarting: a redirect keeps the
    // navigation id of the original).
    ComPtr<NavigationStartingArgs> fire_navigation_starting(const std::wstring& uri, bool redirected = false,
                                                            UINT64 navigation_id = 0, bool user_initiated = false);
    // A child frame's navigation: FrameNavigationStarting, never the main
    // frame's NavigationStarting; the frame's new document runs the
    // document-created scripts.
    ComPtr<NavigationStartingArgs> fire_frame_navigation(const std::string& frame, const std::wstring& uri);
    void fire_navigation_completed(UINT64 navigation_id, bool success,
                                   COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    // A new document in a child frame of the page: it runs the
    // document-created scripts too.
    void fire_frame_document_created(const std::string& frame);
    ComPtr<NewWindowRequestedArgs> fire_new_window_requested(const std::wstring& uri, bool user_initiated = true);
    // The opener sets the location of what window.open() gave it: nothing
    // for the engine's stand-in object; a navigation of the web view it is.
    void opener_sets_location(const NewWindowRequestedArgs& request, const std::wstring& uri);
    void fire_full_screen(bool contains_full_screen_element);
    // ProcessFailed of `kind`; the browser process's exit also closes this
    // web view and its controller, as the engine does.
    void fire_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // The page's process does not respond: RENDER_PROCESS_UNRESPONSIVE
    // `count` times, the engine's interval passed to `pass_time` (the test's
    // clock) before each report after the first. The reports stop once the
    // page responds again or its process exits, which `pass_time` may cause.
    void fire_unresponsive(int count, const std::function<void(std::chrono::milliseconds)>& pass_time);
    // The page's process responds again: no report follows.
    void respond() { page_unresponsive = false; }
    ComPtr<DownloadStartingArgs> fire_download_starting(const ComPtr<DownloadOperation>& operation,
                                                        const std::wstring& proposed);
    ComPtr<WebResourceRequestedArgs> fire_web_resource_requested(const std::wstring& uri);
    ComPtr<PermissionRequestedArgs> fire_permission_requested(const std::wstring& origin,
                                                              COREWEBVIEW2_PERMISSION_KIND kind,
                                                              bool user_initiated = true);
    ComPtr<BasicAuthenticationRequestedArgs>
    fire_basic_authentication_requested(const std::wstring& uri,
                                        const std::wstring& challenge = L"Basic realm=\"portal\"");
    // A request through the proxy that met the proxy's own challenge: its
    // Uri is the proxy server's address, `proxy` ("http://proxy.school:8080").
    ComPtr<BasicAuthenticationRequestedArgs>
    fire_proxy_authentication_requested(const std::wstring& proxy,
                                        const std::wstring& challenge = L"Basic realm=\"proxy\"");
    // What the engine does with a permission request's answer once the host
    // has given it (at once, or when its deferrals are complete).
    void settle_permission(PermissionRequestedArgs& args);
    // A resource whose server's certificate the engine cannot verify.
    ComPtr<ServerCertificateErrorDetectedArgs>
    fire_server_certificate_error_detected(const std::wstring& uri, COREWEBVIEW2_WEB_ERROR_STATUS status);
    // A main-frame navigation to an address of a scheme registered with the
    // system: NavigationStarting, then LaunchingExternalUriScheme unless the
    // navigation was cancelled, then NavigationCompleted.
    ComPtr<LaunchingExternalUriSchemeArgs> fire_external_uri_scheme_navigation(const std::wstring& uri,
                                                                               const std::wstring& initiating_origin,
                                                                               bool user_initiated = true);
    // A navigation the page starts itself (a link, a script): it begins
    // later, from the message loop, and goes as the engine's network
    // allows. `replace` stands for location.replace(): the new document
    // takes the current history entry instead of adding one.
    void navigate_by_page(const std::wstring& uri, bool replace = false);
    // A navigation of the main frame whose server answers `uri` with a
    // redirect to `target`: both go through NavigationStarting, with one
    // navigation id. Posted, as navigate_by_page.
    void navigate_by_page_redirected(const std::wstring& uri, const std::wstring& target);
    // A navigation of the main frame to the web address `uri` whose server
    // sends it on to `application`, an address of a scheme registered with
    // the system: LaunchingExternalUriScheme, then NavigationCompleted with
    // ConnectionAborted (ICoreWebView2_18), under the navigation's id. The
    // reference does not say that the redirect raises NavigationStarting
    // again; read strictly, it does not, so the host knows of the hand-over
    // by the launch alone.
    void navigate_by_page_to_application(const std::wstring& uri, const std::wstring& application);
    // The documents of these addresses call window.stop() while they load:
    // the document is up, and the navigation completes unsuccessfully with
    // ConnectionAborted (ICoreWebView2NavigationCompletedEventArgs2).
    std::vector<std::wstring> stopped_by_page;
    // Navigations to these addresses stay under way (started, nothing
    // loaded yet) until finish_held_navigation().
    std::vector<std::wstring> held_addresses;
    void finish_held_navigation();
    // What get_Uri of the next NavigationStarting answers.
    HRESULT next_uri_result = S_OK;
    // The id of the main frame's navigation under way; 0 when none is.
    UINT64 navigation_under_way() const { return under_way_; }

    std::size_t handler_count() const;
    // The engine closed it: every handler is released, and later calls fail.
    void close();

    Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
    Handlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
    Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading;
    Handlers<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting;
    Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
    Handlers<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
    Handlers<ICoreWebView2DownloadStartingEventHandler> download_starting;
    Handlers<ICoreWebView2ProcessFailedEventHandler> process_failed;
    Handlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler> full_screen_changed;
    Handlers<ICoreWebView2PermissionRequestedEventHandler> permission_requested;
    Handlers<ICoreWebView2BasicAuthenticationRequestedEventHandler> basic_authentication_requested;
    Handlers<ICoreWebView2LaunchingExternalUriSchemeEventHandler> launching_external_uri_scheme;
    Handlers<ICoreWebView2ServerCertificateErrorDetectedEventHandler> server_certificate_error_detected;

    ComPtr<Settings> settings;
    std::vector<std::wstring> scripts;             // added to run in every new document
    std::vector<std::string> documents_scripted;   // "<frame>: <number of scripts run>", per new document
    std::wstring source;                           // the main frame's address, once a navigation completed
    std::string document;                          // the body the local origin served for it, if it did
    std::vector<std::wstring> history;             // the session history, up to the current entry
    std::vector<std::wstring> forward_history;     // the entries after the current one, the nearest last
    // The current document is the engine's own error page for `source`
    // (ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled).
    bool shows_error_page = false;
    std::vector<std::wstring> filters;   // of WebResourceRequested
    // The engine's own prompts and dialogs, as they would be shown to the
    // user: "permission <kind> <origin>", "sign-in <address>", "launch <address>",
    // "certificate warning <address>"; and "certificate allowed <address>"
    // for a certificate the host let through.
    std::vector<std::string> engine_prompts;
    bool contains_full_screen_element = false;
    // ICoreWebView2::add_ProcessFailed: an unresponsive page is reported
    // "every few seconds until the process becomes responsive again". The
    // page does not say how many; 5 s, the long end of "a few", so that a
    // backend that takes a pause between reports for the page responding
    // again is seen to.
    std::chrono::milliseconds unresponsive_interval{5000};
    bool page_unresponsive = false;
    int raising_process_failed = 0;   // handlers of ProcessFailed running now
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL memory_target = COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;
    bool closed = false;

  private:
    enum class Entry { push, replace, back, forward };
    void run_scripts(const std::string& frame);
    void navigate(const std::wstring& uri, bool replace, bool user_initiated);
    void load(const std::wstring& uri, UINT64 id, Entry entry);
    void commit(const std::wstring& uri, UINT64 id, Entry entry, std::string body, bool error_page);
    void go_through_history(Entry direction);
    UINT64 under_way_ = 0;
    std::vector<std::wstring> scripts_for_next_document_;   // ExecuteScript during a navigation
    std::function<void()> held_;
    bool filtered(const std::wstring& uri) const;
    Engine& engine_;
};

// ICoreWebView2Controller2::put_DefaultBackgroundColor: only the alpha
// values 0 (transparent) and 255 (opaque) are taken, any other fails with
// E_INVALIDARG; the default is white, or the colour the
// WEBVIEW2_DEFAULT_BACKGROUND_COLOR variable gave (read here as the
// environment is made).
class Controller final
    : public Object<StubICoreWebView2Controller2, IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2> {
  public:
    Controller(ComPtr<WebView> web_view, COREWEBVIEW2_COLOR background)
        : default_background(background), web_view_(std::move(web_view)) {}
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override;
    COREWEBVIEW2_COLOR default_background;
    RECT bounds{};
    bool visible = false;
    bool closed = false;
    bool handed_out = false;   // to a creation's completion handler

  private:
    ComPtr<WebView> web_view_;
};

class BrowserProcessExitedArgs final
    : public Object<StubICoreWebView2BrowserProcessExitedEventArgs, IID_ICoreWebView2BrowserProcessExitedEventArgs> {
  public:
    BrowserProcessExitedArgs(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND exit_kind, UINT32 id)
        : kind(exit_kind), process_id(id) {}
    HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* value) override;
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;
    COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind;
    UINT32 process_id;
};

// ICoreWebView2Environment5 (BrowserProcessExited) on every environment,
// unless the engine stands for a runtime older than it.
class Environment final
    : public Object<StubICoreWebView2Environment5, IID_ICoreWebView2Environment, IID_ICoreWebView2Environment2,
                    IID_ICoreWebView2Environment3, IID_ICoreWebView2Environment4, IID_ICoreWebView2Environment5> {
  public:
    explicit Environment(Engine& engine) : engine_(engine) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override;

    Handlers<ICoreWebView2BrowserProcessExitedEventHandler> browser_process_exited;

  private:
    Engine& engine_;
};

// One engine: its environment, controller and web view, and the queue of
// completions it delivers from the message loop.
class Engine {
  public:
    // On a profile of its own, or on that of an earlier run.
    explicit Engine(std::shared_ptr<ProfileData> profile_on_disk = std::make_shared<ProfileData>());
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // What the shell is given in place of the loader.
    shell::win32::EnvironmentFactory factory();

    // A new controller and web view, once the last ones were handed out.
    void make_view();
    // The engine closes `view` and its controller, as after its browser
    // process ended.
    void close_view(WebView* view);

    // Runs `task` from the message loop, as the engine delivers its completions.
    void post(std::function<void()> task);
    // The same, about `delay` from now.
    void post_after(std::chrono::milliseconds delay, std::function<void()> task);

    // The browser process has let its user data folder go: BrowserProcessExited
    // on the environment, kind FAILED, once per browser process that held it.
    void release_user_data_folder();

    // Answers of the next creations, one each, before `environment_result`
    // and `controller_result` answer again: an engine that fails a few
    // times, then starts.
    std::deque<HRESULT> next_environment_results;
    std::deque<HRESULT> next_controller_results;
    // After ProcessFailed(BROWSER_PROCESS_EXITED) the folder is let go from
    // the message loop, unless a test lets it go itself (or never).
    bool holds_folder_after_browser_exit = false;
    // A runtime older than ICoreWebView2Environment5.
    bool without_browser_process_exited = false;
    // The browser process's hold on the user data folder, and the options
    // it compares, as the latest creation read them.
    UserDataFolder folder_hold;
    std::wstring options_compared;
    // Told of every address a web view of this engine is asked to load.
    std::function<void(const std::wstring&)> navigated;

    // The profile on disk, shared with the Engines of later runs; and what
    // the student answers in the engine's own permission prompt.
    std::shared_ptr<ProfileData> profile;
    COREWEBVIEW2_PERMISSION_STATE engine_prompt_answer = COREWEBVIEW2_PERMISSION_STATE_DENY;

    // What creation answers: S_OK, or the failure to report.
    HRESULT environment_result = S_OK;
    HRESULT controller_result = S_OK;

    // Addresses the network cannot reach, and the error their navigations
    // end with.
    std::map<std::wstring, COREWEBVIEW2_WEB_ERROR_STATUS> unreachable;

    // The colour new controllers start with, as the variable of the process
    // gave it when the latest environment was made.
    COREWEBVIEW2_COLOR first_background{.A = 255, .R = 255, .G = 255, .B = 255};
    std::wstring user_data_folder;
    std::wstring language;                 // the environment options' Language, as the engine read it
    std::wstring target_browser_version;   // and their TargetCompatibleBrowserVersion
    int environments_made = 0;
    HWND parent = nullptr;
    ComPtr<Environment> environment;
    // The latest controller and web view; those the engine closed stay in
    // `former_views`.
    ComPtr<WebView> web_view;
    ComPtr<Controller> controller;
    std::vector<std::pair<ComPtr<Controller>, ComPtr<WebView>>> former_views;

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    HWND queue_window_ = nullptr;
    std::deque<std::function<void()>> tasks_;
    std::map<UINT_PTR, std::function<void()>> timed_tasks_;
    UINT_PTR last_timer_ = 0;
};

}   // namespace fake_engine
