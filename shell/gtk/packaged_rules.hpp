#pragma once
// The content rules as the engine compiled them when the program was built,
// packaged with it. A very first start writes them into the rules' cache
// folder and loads them as every later start does, rather than compile
// them: the engine's allocator keeps about 0.6 MiB of a compilation
// committed for the rest of the run. The compiled form is the engine's own,
// so a copy made by another version of the engine fails to load, and the
// rules are then compiled as before.

#include "glib_ptr.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace shell::gtk {

struct PackagedRules {
    std::string file_name;   // the name the engine gave the compiled rules in its folder
    GBytesPtr compiled;
};

// The rules packaged under `resource_folder` (its "name" and "compiled");
// nullopt when the program carries none.
std::optional<PackagedRules> find_packaged_rules(std::string_view resource_folder) noexcept;

// Writes the packaged rules into the store's `folder` when they are the
// rules named `identifier`, replacing a file of the same name at once. True
// when written.
bool seed_rules_folder(const std::string& folder, std::string_view identifier, const PackagedRules& packaged) noexcept;

}   // namespace shell::gtk
