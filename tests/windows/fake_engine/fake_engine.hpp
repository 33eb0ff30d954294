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
#include "handles.hpp"
#include "webview2.hpp"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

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

  private:
    std::map<INT64, ComPtr<Handler>> handlers_;
};

class NavigationStartingArgs final
    : public Object<StubICoreWebView2NavigationStartingEventArgs, IID_ICoreWebView2NavigationStartingEventArgs> {
  public:
    NavigationStartingArgs(std::wstring address, bool is_redirected)
        : uri(std::move(address)), redirected(is_redirected) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
    std::wstring uri;
    bool redirected;
    bool cancel = false;
};

class NewWindowRequestedArgs final
    : public Object<StubICoreWebView2NewWindowRequestedEventArgs, IID_ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    explicit NewWindowRequestedArgs(std::wstring address) : uri(std::move(address)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    std::wstring uri;
    bool handled = false;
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

class WebView final : public Object<StubICoreWebView2_4, IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3,
                                    IID_ICoreWebView2_4> {
  public:
    explicit WebView(Engine& engine) : engine_(engine) {}
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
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

    // The engine's events, as a page would cause them.
    ComPtr<NavigationStartingArgs> fire_navigation_starting(const std::wstring& uri, bool redirected = false);
    ComPtr<NewWindowRequestedArgs> fire_new_window_requested(const std::wstring& uri);
    ComPtr<DownloadStartingArgs> fire_download_starting(const ComPtr<DownloadOperation>& operation,
                                                        const std::wstring& proposed);
    ComPtr<WebResourceRequestedArgs> fire_web_resource_requested(const std::wstring& uri);

    std::size_t handler_count() const;

    Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
    Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
    Handlers<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
    Handlers<ICoreWebView2DownloadStartingEventHandler> download_starting;

  private:
    Engine& engine_;
};

class Controller final : public Object<StubICoreWebView2Controller, IID_ICoreWebView2Controller> {
  public:
    explicit Controller(ComPtr<WebView> web_view) : web_view_(std::move(web_view)) {}
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override;
    RECT bounds{};
    bool closed = false;

  private:
    ComPtr<WebView> web_view_;
};

class Environment final : public Object<StubICoreWebView2Environment, IID_ICoreWebView2Environment> {
  public:
    explicit Environment(Engine& engine) : engine_(engine) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override;

  private:
    Engine& engine_;
};

// One engine: its environment, controller and web view, and the queue of
// completions it delivers from the message loop.
class Engine {
  public:
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // What the shell is given in place of the loader.
    shell::win32::EnvironmentFactory factory();

    // Runs `task` from the message loop, as the engine delivers its completions.
    void post(std::function<void()> task);

    // What creation answers: S_OK, or the failure to report.
    HRESULT environment_result = S_OK;
    HRESULT controller_result = S_OK;

    std::wstring user_data_folder;
    HWND parent = nullptr;
    ComPtr<Environment> environment;
    ComPtr<WebView> web_view;
    ComPtr<Controller> controller;

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    HWND queue_window_ = nullptr;
    std::deque<std::function<void()>> tasks_;
};

}   // namespace fake_engine
