#pragma once
// A page element (a recorded class's video) that goes full screen, or leaves
// it: the window follows, on its monitor, for as long as this follows the
// web view's ContainsFullScreenElementChanged.

#include "engine_event.hpp"
#include "shell/result.hpp"
#include "top_level_window.hpp"
#include "webview2.hpp"

#include <memory>

namespace shell::win32 {

class FullScreen {
  public:
    // `window` outlives this.
    static Result<std::unique_ptr<FullScreen>> make(ICoreWebView2* web_view, TopLevelWindow& window);
    FullScreen(const FullScreen&) = delete;
    FullScreen& operator=(const FullScreen&) = delete;
    ~FullScreen() = default;

  private:
    FullScreen(ICoreWebView2* web_view, TopLevelWindow& window) : web_view_(web_view), window_(window) {}
    HRESULT on_changed() noexcept;

    ComPtr<ICoreWebView2> web_view_;
    TopLevelWindow& window_;
    EngineEvent changed_;
};

}   // namespace shell::win32
