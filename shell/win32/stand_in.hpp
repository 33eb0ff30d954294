#pragma once
// The window's stand-in on Windows: the connecting page's look, drawn by the
// window itself from the moment it shows, while the engine starts (its
// browser process, its controller, the page's first paint take a while). The
// web view starts transparent, so the stand-in also shows through it until
// the connecting page paints the same look; it ends, and the web view turns
// white as a browser's, once a document other than a packaged page of the
// local origin is on its way.

#include "top_level_window.hpp"
#include "webview2.hpp"
#include "win32.hpp"

#include <string_view>

namespace shell::win32 {

// Paints the stand-in over all of `client`, for a window drawn at `dpi`:
// the navy, and `heading` above the connecting line, each centred and
// wrapped, read right to left.
void paint_stand_in(HDC dc, const RECT& client, UINT dpi, std::wstring_view heading) noexcept;

// Sets the colour the engine's next web views start with, read as it makes
// their environment: transparent while `window` shows its stand-in, so that
// the stand-in shows through until the connecting page paints (a colour put
// on the controller would come after its first, white, frame); the engine's
// own white otherwise.
void set_engine_start_colour(const TopLevelWindow& window) noexcept;

// The window's stand-in ends, and the web view of `controller` (if any)
// turns a browser's white, as do the web views made after it.
void end_stand_in(TopLevelWindow& window, ICoreWebView2Controller* controller) noexcept;

}   // namespace shell::win32
