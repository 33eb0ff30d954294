#include "start_up_failure.hpp"

#include "text.hpp"

#include "shell/application.hpp"

#include "common/arabic_texts.hpp"

namespace shell::win32 {

StartUpFailure start_up_failure_of(HRESULT result) noexcept {
    // ICoreWebView2Environment::CreateCoreWebView2Controller: an instance
    // on the same user data folder with other options; also, as we read
    // it, one whose browser process is still ending.
    if (result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE))
        return StartUpFailure::FolderInUse;
    if (result == HRESULT_FROM_WIN32(ERROR_DISK_FULL))
        return StartUpFailure::DiskFull;
    if (result == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED))
        return StartUpFailure::RuntimeUninstalled;
    // The folder cannot be made (access denied, a file by its name), or in
    // rare cases the runtime has no rights to it (E_UNEXPECTED).
    if (result == E_ACCESSDENIED || result == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) || result == E_UNEXPECTED)
        return StartUpFailure::FolderDenied;
    return StartUpFailure::EngineFailed;
}

FailureDialog& start_up_failure_dialog() {
    static FailureDialog dialog = [](HWND owner, const std::wstring& title, const std::wstring& text, UINT style) {
        // It can only be dismissed; the window is not built whatever it answers.
        MessageBoxW(owner, text.c_str(), title.c_str(), style);
    };
    return dialog;
}

FailureEnd& start_up_failure_end() {
    static FailureEnd end = [](std::string_view product_name, const Error& error) {
        exit_after_fatal_error(product_name, error);
    };
    return end;
}

void show_start_up_failure(HWND owner, StartUpFailure failure) noexcept {
    try {
        const FailureDialog& dialog = start_up_failure_dialog();
        if (dialog)
            dialog(owner, to_utf16(texts::start_up_failure_title), to_utf16(start_up_failure_text(failure)),
                   MB_OK | MB_ICONERROR | MB_RTLREADING | MB_RIGHT);
    } catch (...) {
        // Out of memory for the texts: no dialog.
    }
}

}   // namespace shell::win32
