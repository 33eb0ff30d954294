#pragma once
// The one way the backend includes the WebView2 SDK, and what it needs
// around it: an owner for COM interfaces and the engine's CoTaskMem strings.
//
// mingw-w64 has no __uuidof for the SDK's interfaces, so every query names
// the interface's IID constant, which the SDK header defines.

#include "win32.hpp"

#include <WebView2.h>

#include <cstddef>
#include <string>
#include <utility>

namespace shell::win32 {

// Holds one reference to a COM interface and releases it. Not mingw-w64's
// WRL ComPtr: its Attach adds a reference and its move assignment copies, so
// every object made through it would leak one.
template <class T> class ComPtr {
  public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a reference of its own.
    ComPtr(T* object) noexcept : object_(object) { add_ref(); }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.object_) {}
    template <class U> ComPtr(const ComPtr<U>& other) noexcept : ComPtr(static_cast<T*>(other.Get())) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U> ComPtr(ComPtr<U>&& other) noexcept : object_(other.Detach()) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // Where a call that hands out a reference puts it; whatever was held
    // before is released first.
    T** operator&() noexcept {
        Reset();
        return &object_;
    }
    T** GetAddressOf() noexcept { return &object_; }

    void Reset() noexcept {
        if (T* object = std::exchange(object_, nullptr))
            object->Release();
    }
    // Takes over a reference the caller owns, without adding one.
    void Attach(T* object) noexcept {
        Reset();
        object_ = object;
    }
    // Hands the held reference to the caller.
    T* Detach() noexcept { return std::exchange(object_, nullptr); }

  private:
    void add_ref() noexcept {
        if (object_ != nullptr)
            object_->AddRef();
    }
    T* object_ = nullptr;
};

// `object` as `Interface`, or null when it does not implement it.
template <class Interface> ComPtr<Interface> query(IUnknown* object, REFIID iid) noexcept {
    ComPtr<Interface> result;
    if (object == nullptr || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&result))))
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
