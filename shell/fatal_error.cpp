// The single way start-up fails, the same for every backend.

#include "shell/application.hpp"

#include <cstdio>
#include <cstdlib>

namespace shell {
namespace {

constexpr int fatal_exit_status = 101;

}   // namespace

void exit_after_fatal_error(std::string_view product_name, const Error& error) noexcept {
    std::fprintf(stderr, "error while running %.*s: %s\n", static_cast<int>(product_name.size()), product_name.data(),
                 error.description.c_str());
    std::fflush(stderr);
    std::exit(fatal_exit_status);
}

}   // namespace shell
