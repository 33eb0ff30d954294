#include "top_level_window.hpp"

#include "dpi.hpp"
#include "failure.hpp"
#include "icon.hpp"
#include "stand_in.hpp"
#include "text.hpp"

#include <algorithm>
#include <utility>

namespace shell::win32 {
namespace {

constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_ex_style = 0;

// Posted by post_to_content.
constexpr UINT content_task_message = WM_APP + 2;

struct Span {
    LONG start;
    LONG length;
};

Span fit_on_axis(LONG wanted, LONG minimum, LONG work_start, LONG work_end, std::optional<LONG> origin) noexcept {
    const LONG room = work_end - work_start;
    const LONG length = std::max(std::min(wanted, room), minimum);
    if (length >= room)
        return {work_start, length};
    if (!origin)
        return {work_start + (room - length) / 2, length};
    return {std::clamp(*origin, work_start, work_end - length), length};
}

}   // namespace

RECT frame_on_work_area(SIZE wanted, SIZE minimum, const RECT& work, std::optional<POINT> origin) noexcept {
    const Span x = fit_on_axis(wanted.cx, minimum.cx, work.left, work.right,
                               origin ? std::optional<LONG>(origin->x) : std::nullopt);
    const Span y = fit_on_axis(wanted.cy, minimum.cy, work.top, work.bottom,
                               origin ? std::optional<LONG>(origin->y) : std::nullopt);
    return RECT{x.start, y.start, x.start + x.length, y.start + y.length};
}

TopLevelWindow::TopLevelWindow(WindowDescription description) : description_(std::move(description)) {}

TopLevelWindow::~TopLevelWindow() {
    content_.reset();
    if (window_ != nullptr) {
        // Destroyed by its owner while still open: nobody is told.
        on_closed_ = nullptr;
        DestroyWindow(window_);
    }
}

Result<std::unique_ptr<TopLevelWindow>> TopLevelWindow::create(const std::wstring& class_name,
                                                               WindowDescription description, bool stand_in,
                                                               std::function<void()> on_closed) {
    std::unique_ptr<TopLevelWindow> self(new TopLevelWindow(std::move(description)));
    const std::wstring title = to_utf16(self->description_.title);
    // Made hidden at the default place, so that the DPI of the monitor it
    // opens on is known before it gets its size and is shown.
    HWND window =
        CreateWindowExW(window_ex_style, class_name.c_str(), title.c_str(), window_style, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), self.get());
    if (window == nullptr) {
        const DWORD code = GetLastError();
        return failure("the window \"" + self->description_.label + "\" could not be created", code);
    }
    // Only a window that exists can close; one that failed half-way tells
    // nobody.
    self->on_closed_ = std::move(on_closed);
    self->stand_in_ = stand_in;
    self->place();
    self->show_icons(dpi_for_window(window));
    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    return self;
}

void TopLevelWindow::set_content(std::unique_ptr<WindowContent> content) noexcept {
    content_ = std::move(content);
    if (content_ && minimised_) {
        content_->minimised(true);
        return;
    }
    RECT client{};
    if (content_ && window_ != nullptr && GetClientRect(window_, &client))
        content_->fit(client);
}

void TopLevelWindow::end_stand_in() noexcept {
    if (!std::exchange(stand_in_, false) || window_ == nullptr)
        return;
    InvalidateRect(window_, nullptr, TRUE);   // the class's background from now on
}

void TopLevelWindow::paint_stand_in() noexcept {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window_, &paint);
    if (dc == nullptr)
        return;
    RECT client{};
    GetClientRect(window_, &client);
    try {
        win32::paint_stand_in(dc, client, dpi_for_window(window_), to_utf16(description_.title));
    } catch (...) {
        // Out of memory for the title: the window stays as it was drawn.
    }
    EndPaint(window_, &paint);
}

void TopLevelWindow::post_to_content() noexcept {
    if (window_ != nullptr)
        PostMessageW(window_, content_task_message, 0, 0);
}

void TopLevelWindow::show_full_screen(bool full_screen) noexcept {
    if (window_ == nullptr || full_screen == is_full_screen())
        return;
    if (full_screen) {
        Placement before{.style = GetWindowLongPtrW(window_, GWL_STYLE),
                         .placement = WINDOWPLACEMENT{.length = sizeof(WINDOWPLACEMENT)}};
        MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
        if (!GetWindowPlacement(window_, &before.placement) ||
            !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor))
            return;   // nowhere to go: the page's element fills the web view alone
        before_full_screen_ = before;
        // A pop-up style: no caption, border or sizing frame; the monitor's
        // whole rectangle, the taskbar's part included.
        SetWindowLongPtrW(window_, GWL_STYLE, (before.style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        return;
    }
    const Placement before = *before_full_screen_;
    before_full_screen_.reset();
    SetWindowLongPtrW(window_, GWL_STYLE, before.style);
    SetWindowPlacement(window_, &before.placement);
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void TopLevelWindow::place() noexcept {
    const UINT dpi = dpi_for_window(window_);
    RECT current{};
    GetWindowRect(window_, &current);
    SIZE wanted{current.right - current.left, current.bottom - current.top};
    if (description_.inner_size)
        wanted = window_size_for_client(scale_to_dpi(description_.inner_size->width, dpi),
                                        scale_to_dpi(description_.inner_size->height, dpi), window_style,
                                        window_ex_style, dpi);
    // The size is settled here, against the work area, rather than left to
    // Windows, which caps a window only at the whole screen and after the
    // origin was chosen: a window taller than a laptop's work area would
    // open with its caption above the screen.
    MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
    if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        SetWindowPos(window_, nullptr, 0, 0, wanted.cx, wanted.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    const std::optional<POINT> origin =
        description_.centred ? std::nullopt : std::optional<POINT>(POINT{current.left, current.top});
    const RECT frame = frame_on_work_area(wanted, minimum_size(dpi), monitor.rcWork, origin);
    SetWindowPos(window_, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE TopLevelWindow::minimum_size(UINT dpi) const noexcept {
    if (!description_.min_inner_width && !description_.min_inner_height)
        return SIZE{0, 0};
    // Each limit on its own.
    const SIZE minimum = window_size_for_client(scale_to_dpi(description_.min_inner_width.value_or(0), dpi),
                                                scale_to_dpi(description_.min_inner_height.value_or(0), dpi),
                                                window_style, window_ex_style, dpi);
    return SIZE{description_.min_inner_width ? minimum.cx : 0, description_.min_inner_height ? minimum.cy : 0};
}

void TopLevelWindow::show_icons(UINT dpi) noexcept {
    // The class's icon was made for the system's DPI, and Windows would
    // stretch it for a monitor of another; each window takes the icon group
    // at its own DPI instead, the small one for its caption and taskbar
    // button. Without a group of the program's own the class's icon stays.
    const WindowIconSizes sizes = window_icon_sizes(dpi);
    UniqueIcon big_icon = load_icon_group_icon(application_icon_group, sizes.big_side);
    UniqueIcon small_icon = load_icon_group_icon(application_icon_group, sizes.small_side);
    if (!big_icon || !small_icon)
        return;
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon.get()));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon.get()));
    // The ones shown until now are no longer used.
    big_icon_ = std::move(big_icon);
    small_icon_ = std::move(small_icon);
}

void TopLevelWindow::set_minimum(MINMAXINFO& limits) const noexcept {
    // At the DPI the window is drawn at now.
    const SIZE minimum = minimum_size(dpi_for_window(window_));
    if (description_.min_inner_width)
        limits.ptMinTrackSize.x = minimum.cx;
    if (description_.min_inner_height)
        limits.ptMinTrackSize.y = minimum.cy;
}

LRESULT CALLBACK TopLevelWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TopLevelWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TopLevelWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wparam, lparam);

    switch (message) {
    case WM_GETMINMAXINFO: self->set_minimum(*reinterpret_cast<MINMAXINFO*>(lparam)); return 0;
    case WM_DPICHANGED: {
        // Windows proposes the rectangle that keeps the logical size on the
        // new monitor; taking it is what per-monitor awareness asks for.
        const RECT& proposed = *reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, proposed.left, proposed.top, proposed.right - proposed.left,
                     proposed.bottom - proposed.top, SWP_NOZORDER | SWP_NOACTIVATE);
        self->show_icons(HIWORD(wparam));
        return 0;
    }
    // The stand-in covers the whole client area and is centred in it, so it
    // is drawn whole after every change of size, over no erased background.
    case WM_ERASEBKGND:
        if (self->stand_in_)
            return 1;
        return DefWindowProcW(window, message, wparam, lparam);
    case WM_PAINT:
        if (!self->stand_in_)
            return DefWindowProcW(window, message, wparam, lparam);
        self->paint_stand_in();
        return 0;
    // The content (the web view) follows the client area and takes the
    // focus. A minimised window's client area is empty; the content is told
    // it is minimised instead, and keeps its size for the restore.
    case WM_SIZE: {
        if (self->stand_in_)
            InvalidateRect(window, nullptr, FALSE);
        const bool minimised = wparam == SIZE_MINIMIZED;
        if (minimised != self->minimised_) {
            self->minimised_ = minimised;
            if (self->content_)
                self->content_->minimised(minimised);
        }
        RECT client{};
        if (!minimised && self->content_ && GetClientRect(window, &client))
            self->content_->fit(client);
        return 0;
    }
    case content_task_message:
        if (self->content_)
            self->content_->run_posted();
        return 0;
    case WM_MOVE:
        if (self->content_)
            self->content_->window_moved();
        return 0;
    case WM_SETFOCUS:
        if (self->content_)
            self->content_->take_focus();
        return 0;
    case WM_DESTROY:
        // Closed while its native window still exists.
        self->content_.reset();
        return 0;
    case WM_NCDESTROY: {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        // Last: the callback may delete the window object.
        if (auto closed = std::exchange(self->on_closed_, nullptr))
            closed();
        return DefWindowProcW(window, message, wparam, lparam);
    }
    default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

}   // namespace shell::win32
