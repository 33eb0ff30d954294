#pragma once
// The one way the backend includes the WebView2 SDK, and what it needs
// around it: COM pointers (WRL's ComPtr, which mingw-w64 ships) and the
// engine's CoTaskMem strings.
//
// mingw-w64 has no __uuidof for the SDK's interfaces, so every query names
// the interface's IID constant, which the SDK header defines.

#include "win32.hpp"

#include <WebView2.h>
#include <wrl/client.h>

#include <string>

namespace shell::win32 {

using Microsoft::WRL::ComPtr;

// `object` as `Interface`, or null when it does not implement it.
template <class Interface> ComPtr<Interface> query(IUnknown* object, REFIID iid) noexcept {
    ComPtr<Interface> result;
    if (object == nullptr || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()))))
        return nullptr;
    return result;
}

// Takes a string the engine allocated with CoTaskMemAlloc, and frees it.
inline std::wstring take_engine_string(LPWSTR text) {
    struct Free {
        LPWSTR text;
        ~Free() { CoTaskMemFree(text); }
    } owned{text};
    return text == nullptr ? std::wstring() : std::wstring(text);
}

}   // namespace shell::win32
