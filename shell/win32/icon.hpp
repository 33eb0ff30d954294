#pragma once
// Window icons: read from the executable's icon group into plain RGBA, and
// made back into an icon handle for the window class; and the icon group's
// handles at the sizes Windows draws a window's icons at a given DPI.

#include "handles.hpp"
#include "shell/context.hpp"

#include <optional>

namespace shell::win32 {

// The icon group Windows itself looks up for an application's icon.
constexpr int application_icon_group = 32512;

// The square sizes, in physical pixels, of a window's two icons at `dpi`:
// the big one (Alt+Tab) and the small one (the caption and the taskbar).
struct WindowIconSizes {
    int big_side;
    int small_side;
};
WindowIconSizes window_icon_sizes(UINT dpi) noexcept;

// The icon group `resource_id` of the executable, drawn at `size` x `size`
// from its closest image. Empty when the group is missing or monochrome.
UniqueIcon load_icon_group_icon(int resource_id, int size) noexcept;

// The same as plain RGBA.
std::optional<Icon> load_icon_group(int resource_id, int size);

// The colour image of an icon as RGBA; absent for a monochrome icon.
std::optional<Icon> icon_image(HICON icon);

// An icon handle holding the image; empty when Windows refuses it.
UniqueIcon make_icon(const Icon& image);

}   // namespace shell::win32
