#pragma once
// How an address reaches the desktop's default handler for its scheme: the
// system's rundll32 with url.dll's FileProtocolHandler, which Windows' own
// shell uses, started without a console and not waited for, behind the
// hand-off limit.

#include "shell/result.hpp"

#include <functional>
#include <string_view>

namespace shell::win32 {

using HandlerLaunch = std::function<Status(std::string_view address)>;

// Starts rundll32 with exactly two arguments, "url.dll,FileProtocolHandler"
// and the address. Only failures to start it are reported.
Status launch_default_handler(std::string_view address);

// The launch every hand-off makes: launch_default_handler, unless a test
// program put a recorder of its own in its place.
HandlerLaunch& default_handler_launch();

// Every hand-off of the program: the address goes to default_handler_launch
// unless it holds a NUL or the hand-off limit is reached.
Status hand_to_default_handler(std::string_view address);

}   // namespace shell::win32
