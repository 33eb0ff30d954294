// Desktop services outside the window: the default handler for addresses and
// the program's icon.

#include "shell/platform.hpp"

#include "default_handler.hpp"
#include "hand_off_limit.hpp"
#include "icon.hpp"

namespace shell {
namespace {

// The icon group Windows itself looks up for an application's icon.
constexpr int application_icon_group = 32512;

}   // namespace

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
    // icon group, which is where Windows programs take their icon from.
    if (auto icon = win32::load_icon_group(application_icon_group))
        return {std::move(*icon)};
    return {};
}

}   // namespace shell
