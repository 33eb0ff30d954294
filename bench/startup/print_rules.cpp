// Prints the content rules the fixture program compiles before its first
// load, for the bare window to load the same (reference.cpp).

#include "main_frame_rules.hpp"
#include "navigation_policy.hpp"

#include <iostream>

int main() {
    std::cout << shell::gtk::main_frame_rules(sorvel::navigation_allowed_hosts());
    return 0;
}
