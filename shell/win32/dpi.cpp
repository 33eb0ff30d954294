#include "dpi.hpp"

#include "handles.hpp"

namespace shell::win32 {
namespace {

// Declared here rather than taken from <shellscalingapi.h>, so that the
// program does not link shcore.dll, which Windows before 8.1 lacks.
constexpr int process_per_monitor_dpi_aware = 2;

using SetProcessDpiAwarenessContextCall = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using SetProcessDpiAwarenessCall = HRESULT(WINAPI*)(int);
using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using GetSystemMetricsForDpiCall = int(WINAPI*)(int, UINT);

template <class Call> Call look_up(const wchar_t* module_name, const char* name) noexcept {
    HMODULE module = GetModuleHandleW(module_name);
    if (module == nullptr)
        module = LoadLibraryExW(module_name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Looked up once, on first use; user32 stays loaded for the process's life.
struct User32Calls {
    GetDpiForWindowCall get_dpi_for_window = look_up<GetDpiForWindowCall>(L"user32.dll", "GetDpiForWindow");
    AdjustWindowRectExForDpiCall adjust_window_rect_ex_for_dpi =
        look_up<AdjustWindowRectExForDpiCall>(L"user32.dll", "AdjustWindowRectExForDpi");
    GetSystemMetricsForDpiCall get_system_metrics_for_dpi =
        look_up<GetSystemMetricsForDpiCall>(L"user32.dll", "GetSystemMetricsForDpi");
};

const User32Calls& user32() noexcept {
    static const User32Calls calls;
    return calls;
}

DpiAwareness declare_dpi_awareness() noexcept {
    // Each call fails when the system lacks it, and also when the process's
    // awareness was fixed already; either way the next one down is tried.
    // An unaware process still works: Windows then scales its window up.
    if (auto set_context = look_up<SetProcessDpiAwarenessContextCall>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
            return DpiAwareness::PerMonitorV2;
    }
    if (auto set_awareness = look_up<SetProcessDpiAwarenessCall>(L"shcore.dll", "SetProcessDpiAwareness")) {
        if (SUCCEEDED(set_awareness(process_per_monitor_dpi_aware)))
            return DpiAwareness::PerMonitor;
    }
    if (SetProcessDPIAware())
        return DpiAwareness::System;
    return DpiAwareness::Unaware;
}

}   // namespace

DpiAwareness become_dpi_aware() noexcept {
    // Once: a second round of calls would fail on the awareness fixed by the
    // first and name a lesser one.
    static const DpiAwareness reached = declare_dpi_awareness();
    return reached;
}

UINT system_dpi() noexcept {
    UniqueScreenDc screen(GetDC(nullptr));
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

int system_metric_for_dpi(int metric, UINT dpi) noexcept {
    if (user32().get_system_metrics_for_dpi != nullptr)
        return user32().get_system_metrics_for_dpi(metric, dpi);
    // Before Windows 10 1607 the system draws at its own DPI alone.
    return GetSystemMetrics(metric);
}

UINT dpi_for_window(HWND window) noexcept {
    if (user32().get_dpi_for_window != nullptr) {
        if (UINT dpi = user32().get_dpi_for_window(window); dpi != 0)
            return dpi;
    }
    // Before Windows 10 1607 every window of a process is drawn at the
    // system's DPI.
    return system_dpi();
}

int scale_to_dpi(int logical, UINT dpi) noexcept {
    return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

SIZE window_size_for_client(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi) noexcept {
    RECT rect{0, 0, client_width, client_height};
    const bool adjusted = user32().adjust_window_rect_ex_for_dpi != nullptr &&
                          user32().adjust_window_rect_ex_for_dpi(&rect, style, FALSE, ex_style, dpi);
    // Without the per-DPI call the frame is measured at the system's DPI,
    // which is the only DPI such a system draws frames at.
    if (!adjusted)
        AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}   // namespace shell::win32
