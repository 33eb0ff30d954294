// Desktop services outside the window: the default handler for addresses and
// the program's icon.

#include "shell/platform.hpp"

#include "default_handler.hpp"
#include "dpi.hpp"
#include "common/hand_off_limit.hpp"
#include "icon.hpp"

namespace shell {

Status open_in_default_handler(std::string_view address) {
    if (address.find('\0') != std::string_view::npos)
        return Error{"the address holds a NUL character"};
    // Past the program's limit nothing starts and nobody is told: no student
    // clicks that many links in so short a time; a page does.
    if (!may_hand_off())
        return Error{"too many addresses handed out in a short time"};
    const win32::HandlerLaunch& launch = win32::default_handler_launch();
    return launch ? launch(address) : Error{"no way to start the default handler"};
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
