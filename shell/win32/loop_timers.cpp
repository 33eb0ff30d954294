// SetTimer on a message-only window: WM_TIMER comes through the ordinary
// message loop (the program's own, or a nested one while a window is built),
// so a task never interrupts other work and never needs a lock.

#include "loop_timers.hpp"

#include <utility>

namespace shell::win32 {
namespace {

constexpr wchar_t timer_window_class[] = L"shell.loop_timers";

}   // namespace

bool LoopTimers::register_class() noexcept {
    static const bool registered = [] {
        WNDCLASSEXW window_class{.cbSize = sizeof(WNDCLASSEXW),
                                 .lpfnWndProc = &LoopTimers::procedure,
                                 .hInstance = GetModuleHandleW(nullptr),
                                 .lpszClassName = timer_window_class};
        return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

LoopTimers::~LoopTimers() {
    if (window_ != nullptr)
        DestroyWindow(window_);   // its timers go with it
}

UINT_PTR LoopTimers::after(std::chrono::milliseconds delay, std::function<void()> task) noexcept {
    try {
        if (window_ == nullptr) {
            if (!register_class())
                return 0;
            window_ = CreateWindowExW(0, timer_window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
            if (window_ == nullptr)
                return 0;
            SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        const UINT_PTR id = ++last_id_;
        tasks_.emplace(id, std::move(task));
        if (SetTimer(window_, id, static_cast<UINT>(delay.count()), nullptr) == 0) {
            tasks_.erase(id);
            return 0;
        }
        return id;
    } catch (...) {
        return 0;   // out of memory for the task: it never runs, as the caller is told
    }
}

void LoopTimers::cancel(UINT_PTR id) noexcept {
    if (id != 0 && tasks_.erase(id) == 1)
        KillTimer(window_, id);
}

void LoopTimers::run(UINT_PTR id) noexcept {
    KillTimer(window_, id);   // once only
    auto found = tasks_.find(id);
    if (found == tasks_.end())
        return;
    // Taken out first: the task may add or cancel others, or end its owner's
    // interest in this one.
    std::function<void()> task = std::move(found->second);
    tasks_.erase(found);
    try {
        task();
    } catch (...) {
        // The one place a waiting task's failure is dropped: the tasks handed
        // here catch their own, and nothing may cross the message loop.
    }
}

LRESULT CALLBACK LoopTimers::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER) {
        if (auto* timers = reinterpret_cast<LoopTimers*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            timers->run(static_cast<UINT_PTR>(wparam));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}   // namespace shell::win32
