#include "runtime_missing.hpp"

namespace shell::win32 {

bool means_runtime_missing(HRESULT result) noexcept {
    // The loader's documented answer for "no installed runtime", which is
    // also what a runtime older than the SDK's minimum gets.
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

void show_runtime_missing(HWND owner) noexcept {
    // The dialog can only be dismissed; whatever it answers, the window is
    // not built, so the answer is not read.
    // Both views are whole string literals, so they end in a NUL.
    MessageBoxW(owner, runtime_missing_text.data(), runtime_missing_title.data(), MB_OK | MB_ICONERROR);
}

}   // namespace shell::win32
