#include "network_watch.hpp"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <utility>

namespace shell::win32 {
namespace {

constexpr wchar_t watch_window_class[] = L"shell.network_watch";
constexpr UINT network_changed_message = WM_APP + 1;

// The IP helper is looked up when the first watch starts, from the system's
// folder: the program imports nothing beyond what it needs to start, and a
// window that never shows its page for an unreachable address never loads
// it. Kept loaded for the rest of the run.
struct IpHelper {
    decltype(&NotifyIpInterfaceChange) notify = nullptr;
    decltype(&CancelMibChangeNotify2) cancel = nullptr;
};

const IpHelper& ip_helper() noexcept {
    static const IpHelper helper = [] {
        IpHelper found;
        if (HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            found.notify = reinterpret_cast<decltype(&NotifyIpInterfaceChange)>(
                reinterpret_cast<void*>(GetProcAddress(module, "NotifyIpInterfaceChange")));
            found.cancel = reinterpret_cast<decltype(&CancelMibChangeNotify2)>(
                reinterpret_cast<void*>(GetProcAddress(module, "CancelMibChangeNotify2")));
        }
        if (found.notify == nullptr || found.cancel == nullptr)
            found = {};
        return found;
    }();
    return helper;
}

// On the system's own thread: only what the notice's function does, which
// posts a message and cannot throw. The first notice that only reports what
// is there is not a change.
void WINAPI on_interface_change(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE type) noexcept {
    if (type == MibAddInstance || type == MibParameterNotification)
        (*static_cast<std::function<void()>*>(context))();
}

}   // namespace

NetworkChangeSource ip_interface_changes() {
    return [](std::function<void()> changed) -> std::function<void()> {
        // Owned by the stop function; CancelMibChangeNotify2 returns once no
        // notice runs any more, so the function outlives every call of it.
        const IpHelper& helper = ip_helper();
        if (helper.notify == nullptr)
            return {};
        auto context = std::make_shared<std::function<void()>>(std::move(changed));
        HANDLE handle = nullptr;
        if (helper.notify(AF_UNSPEC, &on_interface_change, context.get(), FALSE, &handle) != NO_ERROR)
            return {};
        return [cancel = helper.cancel, handle, context] { cancel(handle); };
    };
}

NetworkChangeSource& network_change_source() {
    static NetworkChangeSource source = ip_interface_changes();
    return source;
}

bool NetworkWatch::register_class() noexcept {
    static const bool registered = [] {
        WNDCLASSEXW window_class{.cbSize = sizeof(WNDCLASSEXW),
                                 .lpfnWndProc = &NetworkWatch::procedure,
                                 .hInstance = GetModuleHandleW(nullptr),
                                 .lpszClassName = watch_window_class};
        return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

void NetworkWatch::start() noexcept {
    if (started_)
        return;
    started_ = true;
    try {
        if (!register_class())
            return;
        window_ = CreateWindowExW(0, watch_window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        if (window_ == nullptr)
            return;
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        const NetworkChangeSource& source = network_change_source();
        if (!source)
            return;
        // The notice holds the window's handle, never the watch: a message
        // posted to a window that has gone is dropped by the system.
        stop_ = source([window = window_, posted = posted_]() noexcept {
            if (!posted->exchange(true))
                PostMessageW(window, network_changed_message, 0, 0);
        });
    } catch (...) {
        // Out of memory: no notices; the retries' timer still runs.
    }
}

NetworkWatch::~NetworkWatch() {
    if (stop_)
        stop_();
    if (window_ != nullptr)
        DestroyWindow(window_);
}

LRESULT CALLBACK NetworkWatch::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == network_changed_message) {
        if (auto* watch = reinterpret_cast<NetworkWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            watch->posted_->store(false);
            if (watch->on_change_)
                watch->on_change_();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}   // namespace shell::win32
