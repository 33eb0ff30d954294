/*
 * Pairs each kind of Win32 resource with the call that releases it: a stateless deleter names the
 * call, and an alias puts it into a std::unique_ptr whose stored pointer is the handle itself.
 */
#pragma once
// Ownership of what Win32 hands out, as std::unique_ptr, so that no
// CloseHandle, DestroyIcon, DeleteObject or CoTaskMemFree is paired by hand.

#include "win32.hpp"

#include <objbase.h>

#include <memory>
#include <type_traits>

namespace shell::win32 {

// Only null counts as empty, so a call that reports failure as INVALID_HANDLE_VALUE needs that
// checked before its result is wrapped.
struct CloseHandleDeleter {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
struct DestroyIconDeleter {
    void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
struct DeleteObjectDeleter {
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
struct CoTaskMemFreeDeleter {
    void operator()(void* memory) const noexcept { CoTaskMemFree(memory); }
};
// Matches GetDC(nullptr) only; a DC from CreateCompatibleDC needs DeleteDC.
struct ReleaseDcDeleter {
    void operator()(HDC dc) const noexcept { ReleaseDC(nullptr, dc); }
};

using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, CloseHandleDeleter>;
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, DestroyIconDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteObjectDeleter>;
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, DeleteObjectDeleter>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, DeleteObjectDeleter>;
using UniqueScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ReleaseDcDeleter>;
// Frees the memory without running T's destructor.
template <class T> using CoTaskMemPtr = std::unique_ptr<T, CoTaskMemFreeDeleter>;

}   // namespace shell::win32
