/*
 * Keeps the window's full-screen state in step with the web view's: make subscribes to the
 * engine's event, and on_changed passes the state on to the window.
 */
#include "full_screen.hpp"

#include "engine_callback.hpp"
#include "engine_failure.hpp"

namespace shell::win32 {

Result<std::unique_ptr<FullScreen>> FullScreen::make(ICoreWebView2* web_view, TopLevelWindow& window) {
    std::unique_ptr<FullScreen> full_screen(new FullScreen(web_view, window));
    // The handler keeps this raw pointer, which stays valid when the unique_ptr is returned
    // because the object itself does not move.
    FullScreen* following = full_screen.get();
    if (HRESULT added = full_screen->changed_.add<&ICoreWebView2::add_ContainsFullScreenElementChanged,
                                                  &ICoreWebView2::remove_ContainsFullScreenElementChanged>(
            web_view,
            FullScreenChanged::make([following](ICoreWebView2*, IUnknown*) { return following->on_changed(); }));
        FAILED(added))
        return engine_failure("full screen could not be followed", added);
    return full_screen;
}

HRESULT FullScreen::on_changed() noexcept {
    BOOL full_screen = FALSE;
    // If the state cannot be read, the window stays as it is.
    if (SUCCEEDED(web_view_->get_ContainsFullScreenElement(&full_screen)))
        window_.show_full_screen(full_screen != FALSE);
    return S_OK;
}

}   // namespace shell::win32
