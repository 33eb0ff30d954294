#include "setup_step.hpp"

#include <exception>
#include <string>

namespace shell {

void run_setup_step(const SetupStep& step, Application& app, std::string_view product_name) noexcept {
    Status status = Error{"the set-up step failed"};
    try {
        status = step ? step(app) : Status{};
    } catch (const std::exception& failure) {
        status = Error{std::string("the set-up step failed: ") + failure.what()};
    } catch (...) {
        // Nothing to say about it beyond the default description above.
    }
    if (!status)
        exit_after_fatal_error(product_name, status.error());
}

}   // namespace shell
