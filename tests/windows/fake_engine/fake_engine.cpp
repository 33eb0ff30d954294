#include "fake_engine/fake_engine.hpp"

#include <cwchar>
#include <stdexcept>

namespace fake_engine {
namespace {

constexpr UINT run_tasks_message = WM_APP + 7;
constexpr wchar_t queue_class[] = L"fake_engine.queue";

std::string narrow(const std::wstring& value) {
    std::string result;
    for (wchar_t c : value)
        result.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return result;
}

INT64 next_token() {
    static INT64 last = 0;
    return ++last;
}

}   // namespace

std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

std::vector<std::string>& unexpected_calls() {
    static std::vector<std::string> log;
    return log;
}

HRESULT unexpected_call(const char* method) {
    unexpected_calls().emplace_back(method);
    return E_NOTIMPL;
}

int& live_objects() {
    static int count = 0;
    return count;
}

void clear_log() {
    calls().clear();
    unexpected_calls().clear();
}

std::wstring text(LPCWSTR value) {
    return value == nullptr ? std::wstring() : std::wstring(value);
}

LPWSTR engine_string(const std::wstring& value) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((value.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr)
        std::wmemcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}

template <class Handler>
HRESULT Handlers<Handler>::add(Handler* handler, EventRegistrationToken* token, const char* name) {
    calls().push_back(std::string("add_") + name);
    if (handler == nullptr || token == nullptr)
        return E_POINTER;
    token->value = next_token();
    handlers_.emplace(token->value, handler);
    return S_OK;
}

template <class Handler> HRESULT Handlers<Handler>::remove(EventRegistrationToken token, const char* name) {
    calls().push_back(std::string("remove_") + name);
    return handlers_.erase(token.value) == 1 ? S_OK : E_INVALIDARG;
}

// --- event arguments ---

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* value) {
    *value = engine_string(uri);
    return S_OK;
}
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
    *value = redirected;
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

HRESULT WebResourceRequest::get_Uri(LPWSTR* value) {
    *value = engine_string(uri);
    return S_OK;
}

HRESULT WebResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** value) {
    *value = request.Get();
    request->AddRef();
    return S_OK;
}
HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* value) {
    calls().push_back("WebResourceRequested.put_Response");
    response = value;
    return S_OK;
}

// --- web view ---

HRESULT WebView::Navigate(LPCWSTR uri) {
    calls().push_back("Navigate " + narrow(text(uri)));
    return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    calls().push_back("AddScriptToExecuteOnDocumentCreated " + std::to_string(text(script).size()));
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> held(handler);
    engine_.post([held] {
        calls().push_back("AddScriptToExecuteOnDocumentCreated completed");
        held->Invoke(S_OK, L"script-1");
    });
    return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    calls().push_back("ExecuteScript " + narrow(text(script)));
    if (handler == nullptr)
        return E_POINTER;
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> held(handler);
    engine_.post([held] { held->Invoke(S_OK, L"null"); });
    return S_OK;
}

HRESULT WebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                        EventRegistrationToken* token) {
    return navigation_starting.add(handler, token, "NavigationStarting");
}
HRESULT WebView::remove_NavigationStarting(EventRegistrationToken token) {
    return navigation_starting.remove(token, "NavigationStarting");
}
HRESULT WebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                        EventRegistrationToken* token) {
    return new_window_requested.add(handler, token, "NewWindowRequested");
}
HRESULT WebView::remove_NewWindowRequested(EventRegistrationToken token) {
    return new_window_requested.remove(token, "NewWindowRequested");
}
HRESULT WebView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                          EventRegistrationToken* token) {
    return web_resource_requested.add(handler, token, "WebResourceRequested");
}
HRESULT WebView::remove_WebResourceRequested(EventRegistrationToken token) {
    return web_resource_requested.remove(token, "WebResourceRequested");
}
HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    calls().push_back("AddWebResourceRequestedFilter " + narrow(text(uri)) + " " + std::to_string(context));
    return S_OK;
}
HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    calls().push_back("RemoveWebResourceRequestedFilter " + narrow(text(uri)) + " " + std::to_string(context));
    return S_OK;
}
HRESULT WebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                      EventRegistrationToken* token) {
    return download_starting.add(handler, token, "DownloadStarting");
}
HRESULT WebView::remove_DownloadStarting(EventRegistrationToken token) {
    return download_starting.remove(token, "DownloadStarting");
}

ComPtr<NavigationStartingArgs> WebView::fire_navigation_starting(const std::wstring& uri, bool redirected) {
    auto args = make<NavigationStartingArgs>(uri, redirected);
    navigation_starting.fire(static_cast<ICoreWebView2*>(this),
                             static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.Get()));
    return args;
}

ComPtr<NewWindowRequestedArgs> WebView::fire_new_window_requested(const std::wstring& uri) {
    auto args = make<NewWindowRequestedArgs>(uri);
    new_window_requested.fire(static_cast<ICoreWebView2*>(this),
                              static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.Get()));
    return args;
}

ComPtr<DownloadStartingArgs> WebView::fire_download_starting(const ComPtr<DownloadOperation>& operation,
                                                             const std::wstring& proposed) {
    auto args = make<DownloadStartingArgs>(operation, proposed);
    download_starting.fire(static_cast<ICoreWebView2*>(this),
                           static_cast<ICoreWebView2DownloadStartingEventArgs*>(args.Get()));
    operation->started(*args.Get());
    return args;
}

ComPtr<WebResourceRequestedArgs> WebView::fire_web_resource_requested(const std::wstring& uri) {
    auto args = make<WebResourceRequestedArgs>(uri);
    web_resource_requested.fire(static_cast<ICoreWebView2*>(this),
                                static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args.Get()));
    return args;
}

std::size_t WebView::handler_count() const {
    return navigation_starting.size() + new_window_requested.size() + web_resource_requested.size() +
           download_starting.size();
}

// --- controller and environment ---

HRESULT Controller::put_Bounds(RECT value) {
    calls().push_back("put_Bounds " + std::to_string(value.left) + "," + std::to_string(value.top) + "," +
                      std::to_string(value.right) + "," + std::to_string(value.bottom));
    bounds = value;
    return S_OK;
}
HRESULT Controller::put_IsVisible(BOOL visible) {
    calls().push_back("put_IsVisible " + std::to_string(visible));
    return S_OK;
}
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    calls().push_back("MoveFocus " + std::to_string(reason));
    return S_OK;
}
HRESULT Controller::NotifyParentWindowPositionChanged() {
    calls().push_back("NotifyParentWindowPositionChanged");
    return S_OK;
}
HRESULT Controller::Close() {
    calls().push_back("Close");
    closed = true;
    return S_OK;
}
HRESULT Controller::get_CoreWebView2(ICoreWebView2** value) {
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
    engine_.post([held, &engine] {
        if (FAILED(engine.controller_result))
            held->Invoke(engine.controller_result, nullptr);
        else
            held->Invoke(S_OK, engine.controller.Get());
    });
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
        made->has_body = true;
        char buffer[4096];
        ULONG read = 0;
        while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
            made->body.append(buffer, read);
    }
    *response = made.Detach();
    return S_OK;
}

// --- the engine ---

Engine::Engine() {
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
    controller = make<Controller>(web_view);
}

Engine::~Engine() {
    DestroyWindow(queue_window_);
}

shell::win32::EnvironmentFactory Engine::factory() {
    return [this](const std::wstring& folder,
                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) -> HRESULT {
        calls().push_back("CreateEnvironment");
        user_data_folder = folder;
        ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> held(completed);
        post([this, held] {
            if (FAILED(environment_result))
                held->Invoke(environment_result, nullptr);
            else
                held->Invoke(S_OK, environment.Get());
        });
        return S_OK;
    };
}

void Engine::post(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    PostMessageW(queue_window_, run_tasks_message, 0, 0);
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
    return DefWindowProcW(window, message, wparam, lparam);
}

template class Handlers<ICoreWebView2StateChangedEventHandler>;
template class Handlers<ICoreWebView2NavigationStartingEventHandler>;
template class Handlers<ICoreWebView2NewWindowRequestedEventHandler>;
template class Handlers<ICoreWebView2WebResourceRequestedEventHandler>;
template class Handlers<ICoreWebView2DownloadStartingEventHandler>;

}   // namespace fake_engine
