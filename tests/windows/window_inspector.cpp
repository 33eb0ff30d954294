// A Win32 test helper run beside the program in the same Wine session. It
// reads the program's window from outside, as the desktop sees it:
//
//   window_inspector inspect CLASS   waits (up to 60 s) for a visible window
//                                    of the class and prints one JSON line:
//                                    title, DPI, client size, window and work
//                                    area rectangles, the system's icon size,
//                                    then the client sizes left after asking
//                                    for a 1 x 1 window and for a window only
//                                    1 pixel high
//   window_inspector close CLASS     asks the window to close (WM_CLOSE)
//   window_inspector count CLASS     prints how many visible windows of the
//                                    class there are, once there is one
//   window_inspector close-all CLASS asks every one of them to close
//
// It is DPI aware itself, so that it sees physical pixels.

#include "dpi.hpp"
#include "handles.hpp"
#include "json_text.hpp"
#include "text.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using shell::win32::to_utf16;
using shell::win32::to_utf8;
using sorvel::test::json_string;

std::string json_rect(const RECT& r) {
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "]";
}

std::string json_size(const RECT& r) {
    return "[" + std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) + "]";
}

HWND wait_for_window(const std::wstring& class_name) {
    for (int waited = 0; waited < 60000; waited += 50) {
        HWND window = FindWindowW(class_name.c_str(), nullptr);
        if (window != nullptr && IsWindowVisible(window))
            return window;
        Sleep(50);
    }
    return nullptr;
}

std::vector<HWND> visible_windows(const std::wstring& class_name) {
    std::vector<HWND> found;
    for (HWND window = FindWindowExW(nullptr, nullptr, class_name.c_str(), nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, class_name.c_str(), nullptr)) {
        if (IsWindowVisible(window))
            found.push_back(window);
    }
    return found;
}

RECT client_after_resize(HWND window, int width, int height) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Sleep(200);
    RECT client{};
    GetClientRect(window, &client);
    return client;
}

int inspect(HWND window) {
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT smallest = client_after_resize(window, 1, 1);
    const RECT low = client_after_resize(window, 3000, 1);
    std::printf("{\"title\": %s, \"dpi\": %u, \"client\": %s, \"window\": %s, \"work\": %s, \"monitor\": %s, "
                "\"standard_icon\": %d, \"client_at_1x1\": %s, \"client_at_3000x1\": %s}\n",
                json_string(to_utf8(title)).c_str(), shell::win32::dpi_for_window(window), json_size(client).c_str(),
                json_rect(outer).c_str(), json_rect(monitor.rcWork).c_str(), json_rect(monitor.rcMonitor).c_str(),
                GetSystemMetrics(SM_CXICON) > 0 ? GetSystemMetrics(SM_CXICON) : 32, json_size(smallest).c_str(),
                json_size(low).c_str());
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    shell::win32::become_dpi_aware();
    const std::string command = argv[1];
    HWND window = wait_for_window(to_utf16(argv[2]));
    if (window == nullptr) {
        std::fprintf(stderr, "no window of class %s\n", argv[2]);
        return 1;
    }
    if (command == "inspect")
        return inspect(window);
    if (command == "close")
        return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (command == "count") {
        std::printf("%zu\n", visible_windows(to_utf16(argv[2])).size());
        return 0;
    }
    if (command == "close-all") {
        bool posted = true;
        for (HWND each : visible_windows(to_utf16(argv[2])))
            posted = PostMessageW(each, WM_CLOSE, 0, 0) && posted;
        return posted ? 0 : 1;
    }
    return 2;
}
