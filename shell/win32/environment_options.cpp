/*
 * Holds four settings for the web engine's environment behind a reference-counted COM interface.
 * The object starts with a language and a target version, and whoever holds the interface reads or
 * replaces each setting through its get and put pair. Strings cross as copies both ways: hand_out
 * allocates one for the caller, take stores one in the member, so neither side relies on the
 * other's buffer. Only the reference count is atomic, so a put must not overlap another call on
 * the same setting.
 */
#include "environment_options.hpp"

#include <cwchar>
#include <new>
#include <utility>

namespace shell::win32 {
namespace {

// The runtime version the SDK was made for, as the SDK's own options
// default to it; the build reads it from the SDK's options header.
#ifdef SORVEL_WEBVIEW2_TARGET_VERSION
constexpr wchar_t sdk_target_version[] = L"" SORVEL_WEBVIEW2_TARGET_VERSION;
#else
constexpr wchar_t sdk_target_version[] = L"";
#endif

// A copy the caller frees with CoTaskMemFree, as the interface's getters
// hand out strings.
HRESULT hand_out(const std::wstring& value, LPWSTR* out) noexcept {
    if (out == nullptr)
        return E_POINTER;
    // The extra character is the terminator: "de" takes three, six bytes. An empty value still
    // yields an allocated string, not null.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((value.size() + 1) * sizeof(wchar_t)));
    *out = copy;
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    std::wmemcpy(copy, value.c_str(), value.size() + 1);
    return S_OK;
}

// Null is stored as an empty string. The copy is built before the assignment, so when memory runs
// out the member keeps its old value.
HRESULT take(LPCWSTR value, std::wstring& into) noexcept {
    try {
        into = value == nullptr ? std::wstring() : std::wstring(value);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}   // namespace

ComPtr<ICoreWebView2EnvironmentOptions> EnvironmentOptions::make(std::wstring language) {
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    // Attach takes over the count of one the object is born with; an AddRef here would keep it
    // from ever reaching zero.
    options.Attach(new EnvironmentOptions(std::move(language)));
    return options;
}

EnvironmentOptions::EnvironmentOptions(std::wstring language)
    : language_(std::move(language)), target_compatible_browser_version_(sdk_target_version) {}

HRESULT EnvironmentOptions::QueryInterface(REFIID iid, void** object) noexcept {
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
        *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG EnvironmentOptions::AddRef() noexcept {
    return ++references_;
}

ULONG EnvironmentOptions::Release() noexcept {
    // Kept in a local because the member is gone after the delete.
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) noexcept {
    return hand_out(additional_browser_arguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) noexcept {
    return take(value, additional_browser_arguments_);
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) noexcept {
    return hand_out(language_, value);
}
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) noexcept {
    return take(value, language_);
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) noexcept {
    return hand_out(target_compatible_browser_version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) noexcept {
    return take(value, target_compatible_browser_version_);
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) noexcept {
    if (allow == nullptr)
        return E_POINTER;
    *allow = allow_single_sign_on_ ? TRUE : FALSE;
    return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) noexcept {
    // BOOL is an integer, so 2 also counts as true and reads back as TRUE.
    allow_single_sign_on_ = allow != FALSE;
    return S_OK;
}

}   // namespace shell::win32
