#pragma once
// The window's stand-in on Windows: the connecting page's look, drawn by the
// window itself from the moment it shows, while the engine starts (its
// browser process, its controller, the page's first paint take a while). The
// web view starts transparent, so the stand-in also shows through it until
// the connecting page paints the same look; it ends, and the web view turns
// white as a browser's, once a document other than a packaged page of the
// local origin is on its way.

#include "win32.hpp"

#include <string_view>

namespace shell::win32 {

// Paints the stand-in over all of `client`, for a window drawn at `dpi`:
// the navy, and `heading` above the connecting line, each centred and
// wrapped, read right to left.
void paint_stand_in(HDC dc, const RECT& client, UINT dpi, std::wstring_view heading) noexcept;

}   // namespace shell::win32
