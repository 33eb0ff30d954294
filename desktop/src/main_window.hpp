#pragma once

#include <shell/application.hpp>

namespace sorvel {

// The set-up step: describes the main window with everything attached to its
// web view and has the shell build it.
shell::Status set_up_main_window(shell::Application& app);

}   // namespace sorvel
