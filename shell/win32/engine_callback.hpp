#pragma once
// The COM objects the engine calls back: one type for every handler
// interface of the SDK (they all have a single Invoke), holding a C++
// function. mingw-w64 has no WRL Callback, and this is all of it we need.
//
// Invoke never lets an exception reach the engine: a function that throws
// answers E_UNEXPECTED, which the engine treats like any failed handler.

#include "webview2.hpp"

#include <atomic>
#include <functional>
#include <tuple>
#include <utility>

namespace shell::win32 {

namespace detail {
// Declared without a body because it is used only inside decltype. Matching a pointer to Invoke
// deduces its parameters: an Invoke taking (HRESULT, LPCWSTR) yields std::tuple<HRESULT, LPCWSTR>.
template <class Interface, class... Arguments>
std::tuple<Arguments...> invoke_arguments(HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...));
}   // namespace detail

// Left undefined on purpose. The default third argument is always a tuple, which selects the
// specialization below, so users should not pass it themselves.
template <class Interface, const IID& interface_id,
          class Arguments = decltype(detail::invoke_arguments(&Interface::Invoke))>
class EngineCallback;

// Unpacks the tuple into a parameter pack, so that Invoke can be declared with exactly the
// signature it overrides.
template <class Interface, const IID& interface_id, class... Arguments>
class EngineCallback<Interface, interface_id, std::tuple<Arguments...>> final : public Interface {
  public:
    using Function = std::function<HRESULT(Arguments...)>;

    // The new object, owned by the returned pointer alone.
    static ComPtr<Interface> make(Function function) {
        ComPtr<Interface> object;
        // Attach takes over the count of 1 the object is born with. Adding a reference here would
        // leave it at 2, and the object would never be freed.
        object.Attach(new EngineCallback(std::move(function)));
        return object;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, interface_id)) {
            *object = static_cast<Interface*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
        // Kept in a local because the member is gone after the delete. The atomic decrement lets
        // only one thread see zero.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) noexcept override {
        try {
            // An empty function counts as success. The arguments are passed on as they came, so a
            // function that keeps an interface pointer beyond the call must take its own
            // reference.
            return function_ ? function_(arguments...) : S_OK;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

  private:
    explicit EngineCallback(Function function) : function_(std::move(function)) {}
    // Private, so that only Release can destroy the object; one on the stack would not compile.
    ~EngineCallback() = default;

    std::atomic<ULONG> references_{1};
    // Captures are not kept alive by this object: a captured raw `this` must outlive the
    // subscription or be unsubscribed first.
    Function function_;
};

// The handler types the backend uses, by what they are told of.
using EnvironmentCreated = EngineCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>;
using ControllerCreated = EngineCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                         IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>;
using BrowserProcessExited =
    EngineCallback<ICoreWebView2BrowserProcessExitedEventHandler, IID_ICoreWebView2BrowserProcessExitedEventHandler>;
using ScriptAdded = EngineCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                   IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>;
using ScriptExecuted =
    EngineCallback<ICoreWebView2ExecuteScriptCompletedHandler, IID_ICoreWebView2ExecuteScriptCompletedHandler>;
using NavigationStarting =
    EngineCallback<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>;
using ContentLoading =
    EngineCallback<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler>;
using NavigationCompleted =
    EngineCallback<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler>;
using NewWindowRequested =
    EngineCallback<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>;
using WebResourceRequested =
    EngineCallback<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler>;
using ProcessFailed =
    EngineCallback<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>;
using FullScreenChanged = EngineCallback<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                                         IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler>;
using DownloadStarting =
    EngineCallback<ICoreWebView2DownloadStartingEventHandler, IID_ICoreWebView2DownloadStartingEventHandler>;
using PermissionRequested =
    EngineCallback<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler>;
using BasicAuthenticationRequested = EngineCallback<ICoreWebView2BasicAuthenticationRequestedEventHandler,
                                                    IID_ICoreWebView2BasicAuthenticationRequestedEventHandler>;
using LaunchingExternalUriScheme = EngineCallback<ICoreWebView2LaunchingExternalUriSchemeEventHandler,
                                                  IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler>;
using ServerCertificateErrorDetected = EngineCallback<ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                                                      IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler>;
using DownloadStateChanged =
    EngineCallback<ICoreWebView2StateChangedEventHandler, IID_ICoreWebView2StateChangedEventHandler>;

}   // namespace shell::win32
