// Desktop services outside the window: the default handler for addresses and
// the program's icon.

#include "shell/platform.hpp"

#include "default_handler.hpp"
#include "dpi.hpp"
#include "icon.hpp"

namespace shell {

Status open_in_default_handler(std::string_view address) {
    return win32::hand_to_default_handler(address);
}

std::vector<Icon> load_default_window_icon(std::span<const std::string_view>) {
    // The resource compiler linked the same images into the executable's
    // icon group, which is where Windows programs take their icon from. It is
    // measured in the pixels windows are drawn in, so the process's DPI
    // awareness is fixed first: before it, Windows hands an unaware process
    // the 96-DPI size, which it then stretches, blurred.
    win32::become_dpi_aware();
    const UINT dpi = win32::system_dpi();
    if (auto icon = win32::load_icon_group(win32::application_icon_group, win32::window_icon_sizes(dpi).big_side))
        return {std::move(*icon)};
    return {};
}

}   // namespace shell
