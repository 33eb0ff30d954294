#include "task_dialog.hpp"

namespace shell::win32 {

TaskDialogIndirectFunction task_dialog() noexcept {
    static const TaskDialogIndirectFunction found = [] {
        HMODULE controls = LoadLibraryW(L"comctl32.dll");
        return controls == nullptr ? nullptr
                                   : reinterpret_cast<TaskDialogIndirectFunction>(
                                         reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
    }();
    return found;
}

std::wstring window_title(HWND window) {
    if (window == nullptr)
        return {};
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return title;
}

}   // namespace shell::win32
