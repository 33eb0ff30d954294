// Build step: prints the hosts the window lets in, one a line ("exact HOST"
// or "suffix .SUFFIX"), for the Linux build to compile the engine's rules
// from (shell/gtk/tools/compile_main_frame_rules.cpp).

#include "navigation_policy.hpp"

#include <iostream>

int main() {
    const shell::AllowedHosts allowed = sorvel::navigation_allowed_hosts();
    for (const std::string& host : allowed.exact)
        std::cout << "exact " << host << '\n';
    for (const std::string& suffix : allowed.suffixes)
        std::cout << "suffix " << suffix << '\n';
    return std::cout.good() ? 0 : 1;
}
