#include "engine_view.hpp"

#include "engine_callback.hpp"
#include "failure.hpp"
#include "local_origin.hpp"
#include "runtime_missing.hpp"
#include "text.hpp"

#include <shlwapi.h>

#include <functional>
#include <utility>

namespace shell::win32 {
namespace {

enum class Waited { Done, WindowClosed, Quit };

// The nested message loop of the build: dispatches everything, the engine's
// own messages among them, until `done` holds. A WM_QUIT taken here is put
// back for the main loop.
Waited pump_until(const TopLevelWindow& window, const std::function<bool()>& done) {
    MSG message{};
    while (!done()) {
        if (window.handle() == nullptr)
            return Waited::WindowClosed;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return Waited::Quit;
        }
        if (got == -1)
            return Waited::Quit;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return Waited::Done;
}

Error not_waited_for(Waited waited) {
    return Error{waited == Waited::WindowClosed ? "the window was closed before its web view was ready"
                                                : "the message loop ended before the web view was ready"};
}

// What the engine's completion handlers report while the build waits. Shared
// with the handlers, which may still run after a build that gave up.
struct Creation {
    bool finished = false;
    bool abandoned = false;
    HRESULT result = S_OK;
    const char* step = "";
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;

    void fail(const char* failed_step, HRESULT code) noexcept {
        step = failed_step;
        result = FAILED(code) ? code : E_FAIL;
        finished = true;
    }
};

struct ScriptsAdded {
    std::size_t pending = 0;
    HRESULT result = S_OK;
};

Error engine_failure(std::string_view what, HRESULT result) {
    return failure(what, static_cast<std::uint32_t>(result));
}

}   // namespace

EngineView::EngineView(const WindowDescription& description, PageTable pages)
    : description_(description), pages_(std::move(pages)) {}

Result<std::unique_ptr<EngineView>> EngineView::create(TopLevelWindow& window, PageTable pages,
                                                       const std::filesystem::path& data_folder,
                                                       const EnvironmentFactory& factory) {
    HWND parent = window.handle();
    auto creation = std::make_shared<Creation>();
    auto environment_created =
        EnvironmentCreated::make([creation, parent](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            if (creation->abandoned)
                return S_OK;
            if (FAILED(result) || environment == nullptr) {
                creation->fail("environment", result);
                return S_OK;
            }
            creation->environment = environment;
            auto controller_created =
                ControllerCreated::make([creation](HRESULT made, ICoreWebView2Controller* controller) -> HRESULT {
                    if (creation->abandoned) {
                        // Nobody is left to show it.
                        if (controller != nullptr)
                            controller->Close();
                        return S_OK;
                    }
                    if (FAILED(made) || controller == nullptr) {
                        creation->fail("controller", made);
                        return S_OK;
                    }
                    creation->controller = controller;
                    creation->finished = true;
                    return S_OK;
                });
            if (HRESULT started = environment->CreateCoreWebView2Controller(parent, controller_created.Get());
                FAILED(started))
                creation->fail("controller", started);
            return S_OK;
        });
    if (HRESULT started = factory(data_folder.native(), environment_created.Get()); FAILED(started))
        creation->fail("environment", started);

    const Waited waited = pump_until(window, [&] { return creation->finished; });
    if (waited != Waited::Done) {
        creation->abandoned = true;
        if (creation->controller)
            creation->controller->Close();
        return not_waited_for(waited);
    }
    if (FAILED(creation->result)) {
        if (means_runtime_missing(creation->result)) {
            show_runtime_missing(parent);
            return engine_failure("the WebView2 Runtime could not be found", creation->result);
        }
        return engine_failure(std::string("the web view's ") + creation->step + " could not be created",
                              creation->result);
    }

    std::unique_ptr<EngineView> view(new EngineView(window.description(), std::move(pages)));
    view->environment_ = std::move(creation->environment);
    view->controller_ = std::move(creation->controller);
    if (Status attached = view->attach(parent); !attached)
        return std::move(attached).error();
    if (Status added = view->add_document_start_scripts(window); !added)
        return std::move(added).error();

    // Only now: the first document already gets the scripts and the check.
    const std::wstring first_address = to_utf16(view->description_.first_address.href());
    if (HRESULT navigated = view->web_view_->Navigate(first_address.c_str()); FAILED(navigated))
        return engine_failure("the web view could not start loading its first address", navigated);
    view->take_focus();
    return view;
}

Status EngineView::attach(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    controller_->put_Bounds(client);
    controller_->put_IsVisible(TRUE);
    if (HRESULT got = controller_->get_CoreWebView2(&web_view_); FAILED(got) || !web_view_)
        return engine_failure("the web view could not be reached", FAILED(got) ? got : E_POINTER);

    // The check runs for the main frame only: frames have an event of their
    // own, which is left alone.
    if (description_.navigation_check) {
        HRESULT added = web_view_->add_NavigationStarting(
            NavigationStarting::make([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                return on_navigation_starting(args);
            }).Get(),
            &navigation_starting_);
        if (FAILED(added))
            return engine_failure("the navigation check could not be attached", added);
    }

    if (HRESULT added = web_view_->add_NewWindowRequested(
            NewWindowRequested::make([this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                return on_new_window_requested(args);
            }).Get(),
            &new_window_requested_);
        FAILED(added))
        return engine_failure("new-window requests could not be taken over", added);

    // The local origin: every request for it comes here, also those of
    // frames and workers where the engine can say so.
    const std::wstring filter(local_origin_filter);
    if (auto by_source = query<ICoreWebView2_22>(web_view_.Get(), IID_ICoreWebView2_22)) {
        HRESULT added = by_source->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        if (FAILED(added))
            return engine_failure("the local origin could not be registered", added);
        local_origin_filtered_by_source_ = true;
    } else {
        HRESULT added = web_view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (FAILED(added))
            return engine_failure("the local origin could not be registered", added);
        local_origin_filtered_ = true;
    }
    if (HRESULT added = web_view_->add_WebResourceRequested(
            WebResourceRequested::make([this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                return on_web_resource_requested(args);
            }).Get(),
            &web_resource_requested_);
        FAILED(added))
        return engine_failure("the local origin could not be served", added);

    if (description_.download_handler) {
        auto with_downloads = query<ICoreWebView2_4>(web_view_.Get(), IID_ICoreWebView2_4);
        if (!with_downloads)
            return engine_failure("the web view cannot report downloads", E_NOINTERFACE);
        downloads_.emplace(description_.download_handler, *this);
        HRESULT added = with_downloads->add_DownloadStarting(
            DownloadStarting::make([this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
                downloads_->on_starting(args);
                return S_OK;
            }).Get(),
            &download_starting_);
        if (FAILED(added))
            return engine_failure("the download handler could not be attached", added);
    }
    return {};
}

Status EngineView::add_document_start_scripts(const TopLevelWindow& window) {
    // Added one after the other and waited for, so that the first
    // navigation comes after all of them. The engine has no main-frame-only
    // form: it also runs them in child frames.
    auto added = std::make_shared<ScriptsAdded>();
    for (const DocumentStartScript& script : description_.document_start_scripts) {
        const std::wstring source = to_utf16(script.source);
        ++added->pending;
        HRESULT started = web_view_->AddScriptToExecuteOnDocumentCreated(
            source.c_str(), ScriptAdded::make([added](HRESULT result, LPCWSTR) -> HRESULT {
                                if (FAILED(result) && SUCCEEDED(added->result))
                                    added->result = result;
                                --added->pending;
                                return S_OK;
                            }).Get());
        if (FAILED(started))
            return engine_failure("a document-start script could not be added", started);
    }
    if (Waited waited = pump_until(window, [&] { return added->pending == 0; }); waited != Waited::Done)
        return not_waited_for(waited);
    if (FAILED(added->result))
        return engine_failure("a document-start script could not be added", added->result);
    return {};
}

EngineView::~EngineView() {
    if (web_view_) {
        if (navigation_starting_.value != 0)
            web_view_->remove_NavigationStarting(navigation_starting_);
        if (new_window_requested_.value != 0)
            web_view_->remove_NewWindowRequested(new_window_requested_);
        if (web_resource_requested_.value != 0)
            web_view_->remove_WebResourceRequested(web_resource_requested_);
        const std::wstring filter(local_origin_filter);
        if (local_origin_filtered_by_source_) {
            if (auto by_source = query<ICoreWebView2_22>(web_view_.Get(), IID_ICoreWebView2_22))
                by_source->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
                    filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        }
        if (local_origin_filtered_)
            web_view_->RemoveWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (download_starting_.value != 0) {
            if (auto with_downloads = query<ICoreWebView2_4>(web_view_.Get(), IID_ICoreWebView2_4))
                with_downloads->remove_DownloadStarting(download_starting_);
        }
    }
    // Before Close, after which the engine ignores calls: running downloads
    // are cancelled, and their files go once the engine has let them go.
    if (downloads_)
        downloads_->end_all();
    if (controller_)
        controller_->Close();
    web_view_.Reset();
    downloads_.reset();
    controller_.Reset();
    environment_.Reset();
}

void EngineView::fit(const RECT& client) noexcept {
    if (controller_)
        controller_->put_Bounds(client);
}

void EngineView::window_moved() noexcept {
    // The engine places its pop-ups (menus, pickers) from the window's
    // position, which it is not told of otherwise.
    if (controller_)
        controller_->NotifyParentWindowPositionChanged();
}

void EngineView::take_focus() noexcept {
    if (controller_)
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

Status EngineView::evaluate_script(std::string_view script) {
    if (!web_view_)
        return Error{"the web view is closed"};
    const std::wstring source = to_utf16(script);
    // The result is not wanted; the engine still needs a handler to call.
    HRESULT started = web_view_->ExecuteScript(source.c_str(), ScriptExecuted::make(nullptr).Get());
    if (FAILED(started))
        return engine_failure("the script could not be run", started);
    return {};
}

bool EngineView::allows(const std::wstring& address) const noexcept {
    try {
        std::optional<url::Url> target = url::parse(to_utf8(address));
        // The engine's own serializations always parse; one that does not is
        // not let through, and nothing is handed out for it.
        return target && description_.navigation_check(*target);
    } catch (...) {
        return false;
    }
}

HRESULT EngineView::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) noexcept {
    // Raised before the request is sent, also for each redirect; a cancel
    // leaves the page as it was.
    LPWSTR raw = nullptr;
    if (FAILED(args->get_Uri(&raw)))
        return S_OK;   // no address to check: the engine goes on as it would without us
    std::wstring address;
    try {
        address = take_engine_string(raw);
    } catch (...) {
        args->put_Cancel(TRUE);   // out of memory for the address: refused, as an unparsable one is
        return S_OK;
    }
    if (!allows(address))
        args->put_Cancel(TRUE);
    return S_OK;
}

HRESULT EngineView::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) noexcept {
    // Never a window: the request is handled here, and an allowed address
    // loads in this view.
    args->put_Handled(TRUE);
    LPWSTR raw = nullptr;
    if (FAILED(args->get_Uri(&raw)))
        return S_OK;
    try {
        const std::wstring address = take_engine_string(raw);
        if (!address.empty() && (!description_.navigation_check || allows(address)))
            web_view_->Navigate(address.c_str());   // a failure leaves the page as it is
    } catch (...) {
        // Out of memory for the address: nothing opens.
    }
    return S_OK;
}

HRESULT EngineView::on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) noexcept {
    try {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR raw = nullptr;
        if (FAILED(args->get_Request(&request)) || !request || FAILED(request->get_Uri(&raw)))
            return S_OK;
        LocalAnswer answer = answer_local_request(pages_, to_utf8(take_engine_string(raw)));
        ComPtr<IStream> body;
        if (answer.status == 200) {
            // A copy of the page in memory; the engine reads it from there.
            body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                          static_cast<UINT>(answer.body.size())));
            if (!body)
                answer = {};
        }
        const bool found = answer.status == 200;
        ComPtr<ICoreWebView2WebResourceResponse> response;
        if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), answer.status, found ? L"OK" : L"Not Found",
                                                              found ? L"Content-Type: text/html; charset=utf-8"
                                                                    : L"Content-Type: text/plain; charset=utf-8",
                                                              &response)))
            args->put_Response(response.Get());
    } catch (...) {
        // Out of memory: no answer can be made. The one place a request of
        // the local origin is dropped; the engine then fetches it itself.
    }
    return S_OK;
}

}   // namespace shell::win32
