#pragma once
// The options the engine's environment is made with. The SDK's own
// implementation of ICoreWebView2EnvironmentOptions is built on WRL, which
// mingw-w64 does not have, so this is ours: the interface the loader reads,
// holding the values the program sets and the SDK's defaults for the rest.
// Later versions of the interface are not implemented; the loader asks for
// them with QueryInterface and uses its defaults when they are missing.

#include "webview2.hpp"

#include <atomic>
#include <string>

namespace shell::win32 {

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
  public:
    // The engine's own pages, menus and prompts in `language` (a BCP 47
    // tag); the engine also sends it as the Accept-Language of every
    // request.
    static ComPtr<ICoreWebView2EnvironmentOptions> make(std::wstring language);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) noexcept override;
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) noexcept override;
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) noexcept override;
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) noexcept override;
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) noexcept override;
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) noexcept override;
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) noexcept override;
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) noexcept override;

  private:
    explicit EnvironmentOptions(std::wstring language);
    ~EnvironmentOptions() = default;

    std::atomic<ULONG> references_{1};
    std::wstring additional_browser_arguments_;
    std::wstring language_;
    std::wstring target_compatible_browser_version_;
    bool allow_single_sign_on_ = false;
};

}   // namespace shell::win32
