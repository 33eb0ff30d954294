#pragma once
// The one dialog of the shell: the web engine is not installed for this user.

#include "win32.hpp"

#include <string_view>

namespace shell::win32 {

// The loader's answer when it finds no WebView2 runtime for this user.
bool means_runtime_missing(HRESULT result) noexcept;

inline constexpr std::wstring_view runtime_missing_title = L"Error";
inline constexpr std::wstring_view runtime_missing_text =
    L"Could not find the WebView2 Runtime. Please install it to use this program; "
    L"Microsoft offers it for download at https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
    L"You may have it installed on another user account, but it is not available for this one.";

// Shows it, modal to `owner`, and returns when the user has pressed OK.
void show_runtime_missing(HWND owner) noexcept;

}   // namespace shell::win32
