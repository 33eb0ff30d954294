#pragma once
// Services of the desktop that the program uses outside its window.

#include "shell/context.hpp"
#include "shell/result.hpp"

#include <string>
#include <string_view>

namespace shell {

// Hands an address to the desktop's default handler for its scheme (for web
// addresses: the default browser), without a shell and without waiting for
// the handler to start. Only failures detected before the launch are reported.
Status open_in_default_handler(std::string_view address);

// Loads an image embedded in the executable's resources; an error when it is
// missing or not an image.
Result<Icon> load_embedded_icon(const std::string& resource_path);

}   // namespace shell
