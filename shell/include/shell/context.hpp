#pragma once
// What the program knows about itself, fixed when it is built and handed to
// the shell once at start-up.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace shell {

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;   // reverse-DNS; names the per-user folders of the web engine
    std::string package_name;
    std::string authors;
    std::string description;
};

// An RGBA image, 8 bits per channel, rows packed without padding.
struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Request path on the local origin -> path of the page inside the embedded
// resources. Nothing outside this table is ever served.
using PageTable = std::map<std::string, std::string>;

// Shell commands that pages may call. The program grants none; the type is
// here so that the emptiness is stated rather than implied.
struct Permissions {
    bool operator==(const Permissions&) const = default;
};

struct Context {
    Identity identity;
    PageTable pages;
    std::vector<Icon> default_window_icon;   // one image per size; empty when it could not be loaded
    Permissions permissions;
    // Where the embedded resources hold the navigation rules as the Linux
    // engine compiles them, made by the build ("name" and "compiled"), so
    // that a very first start need not compile them; empty: none.
    std::string compiled_navigation_rules;
};

}   // namespace shell
