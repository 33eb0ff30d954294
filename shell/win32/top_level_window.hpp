#pragma once
// One top-level window: its title, sizes and position at the DPI of the
// monitor it opens on, kept in logical pixels when it moves to another DPI.

#include "handles.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"
#include "win32.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shell::win32 {

// What fills a window's client area (the web view), told of the window's
// changes. It goes before the native window does.
class WindowContent {
  public:
    virtual ~WindowContent() = default;
    // The client area's new size; never told while the window is minimised.
    virtual void fit(const RECT& client) noexcept = 0;
    virtual void window_moved() noexcept = 0;
    virtual void take_focus() noexcept = 0;
    // The window was minimised (true) or restored from it (false).
    virtual void minimised(bool minimised) noexcept = 0;
    // What the content asked for with TopLevelWindow::post_to_content, now
    // run from the window's message loop.
    virtual void run_posted() noexcept = 0;
};

// Where a window's frame of `wanted` outer size goes on a monitor whose work
// area (the monitor less the taskbar) is `work`. On an axis where it fits it
// keeps its size and is centred, or stays at `origin` moved as little as it
// takes to lie inside; where it does not, it takes the work area's whole
// length, but never less than `minimum`, and then starts at the work area's
// start, so that the caption and its buttons stay within reach.
RECT frame_on_work_area(SIZE wanted, SIZE minimum, const RECT& work, std::optional<POINT> origin) noexcept;

class TopLevelWindow {
  public:
    // Creates and shows the window of the registered class `class_name`,
    // painting the stand-in from the start when `stand_in` says so.
    // `on_closed` runs once, as the last thing the window does when it is
    // destroyed; it may delete the window object.
    static Result<std::unique_ptr<TopLevelWindow>> create(const std::wstring& class_name, WindowDescription description,
                                                          bool stand_in, std::function<void()> on_closed);

    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;
    ~TopLevelWindow();

    HWND handle() const noexcept { return window_; }
    // What the web view is built from: first address, document-start
    // scripts, navigation check and download handler. The window keeps them
    // for as long as it lives.
    const WindowDescription& description() const noexcept { return description_; }

    // Fills the client area with `content` from now on.
    void set_content(std::unique_ptr<WindowContent> content) noexcept;

    // Has the content's run_posted called from the message loop, once the
    // event being handled now has returned.
    void post_to_content() noexcept;

    // Whether the window still paints its stand-in (stand_in.hpp); and the
    // end of it, for good, once a document of the web is on its way or no
    // web view will show anything.
    bool shows_stand_in() const noexcept { return stand_in_; }
    void end_stand_in() noexcept;

    // Full screen: no frame, covering the whole monitor the window is on;
    // and back to the place, size and state it had before.
    void show_full_screen(bool full_screen) noexcept;
    bool is_full_screen() const noexcept { return before_full_screen_.has_value(); }

    // The class's window procedure.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

  private:
    explicit TopLevelWindow(WindowDescription description);
    void place() noexcept;
    // The smallest outer size at `dpi`; 0 on an axis without a minimum.
    SIZE minimum_size(UINT dpi) const noexcept;
    void set_minimum(MINMAXINFO& limits) const noexcept;
    // The program's icon, big and small, drawn for `dpi`.
    void show_icons(UINT dpi) noexcept;
    // Answers WM_PAINT while the stand-in shows.
    void paint_stand_in() noexcept;

    struct Placement {
        LONG_PTR style;
        WINDOWPLACEMENT placement;
    };

    WindowDescription description_;
    std::unique_ptr<WindowContent> content_;
    std::optional<Placement> before_full_screen_;
    bool minimised_ = false;
    bool stand_in_ = false;
    std::function<void()> on_closed_;
    // Shown by the window until it is destroyed, which happens first.
    UniqueIcon big_icon_;
    UniqueIcon small_icon_;
    HWND window_ = nullptr;
};

}   // namespace shell::win32
