#pragma once

#include <shell/context.hpp>

namespace sorvel {

// Identity, packaged pages, window icon and (empty) permissions, as the build
// fixed them. Cannot fail: a missing icon only leaves the window without one.
shell::Context packaged_context();

}   // namespace sorvel
