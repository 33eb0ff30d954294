#pragma once
// Services of the desktop that the program uses outside its window.

#include "shell/context.hpp"
#include "shell/result.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace shell {

// Hands an address to the desktop's default handler for its scheme (for web
// addresses: the default browser), without a shell and without waiting for
// the handler to start. Only failures detected before the launch are reported.
Status open_in_default_handler(std::string_view address);

// The default window icon, one image per size, loaded once at start-up; empty
// when nothing loads, which only leaves the windows without an icon of the
// program's own. `embedded_images` names PNG images among the executable's
// embedded files (the Linux desktop's way). On Windows the icon is the
// executable's own icon group 32512 at the system's icon size, and the list
// is not read.
std::vector<Icon> load_default_window_icon(std::span<const std::string_view> embedded_images);

}   // namespace shell
