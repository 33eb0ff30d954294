#pragma once
// Running the program's one set-up step, the same way on every backend.

#include <shell/application.hpp>

#include <string_view>

namespace shell {

// Calls the step (none counts as success). An error it returns, or anything
// it throws, ends the process with status 101 and one line on standard error.
void run_setup_step(const SetupStep& step, Application& app, std::string_view product_name) noexcept;

}   // namespace shell
