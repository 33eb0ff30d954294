#pragma once
// Window icons: read from the executable's icon group into plain RGBA, and
// made back into an icon handle for the window class.

#include "handles.hpp"
#include "shell/context.hpp"

#include <optional>

namespace shell::win32 {

// The icon group `resource_id` of the executable at the system's standard
// icon size (SM_CXICON x SM_CYICON; 32 for an axis reported as zero or less).
// Absent when the group is missing or its image is monochrome.
std::optional<Icon> load_icon_group(int resource_id);

// The colour image of an icon as RGBA; absent for a monochrome icon.
std::optional<Icon> icon_image(HICON icon);

// An icon handle holding the image; empty when Windows refuses it.
UniqueIcon make_icon(const Icon& image);

}   // namespace shell::win32
