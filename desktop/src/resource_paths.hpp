#pragma once
// Paths of the files embedded in the executable (resources.gresource.xml).
// Each is stated once; a test checks that every one resolves.

#include <array>
#include <string_view>

namespace sorvel::resource_paths {

inline constexpr std::string_view icon_32 = "/com/tavrinai/sorvel/icons/32x32.png";
inline constexpr std::string_view icon_128 = "/com/tavrinai/sorvel/icons/128x128.png";

// The desktop's standard icon size and one large enough for task switchers,
// also on doubled displays; each is held decoded for the window's lifetime.
inline constexpr std::array window_icons{icon_32, icon_128};

// The connecting page, written for this build's portal address.
inline constexpr std::string_view connecting_page = "/com/tavrinai/sorvel/pages/index.html";

// The navigation rules as the Linux engine compiles them: a folder of two
// files, "name" and "compiled", made by the build for this build's hosts.
inline constexpr std::string_view compiled_navigation_rules = "/com/tavrinai/sorvel/navigation-rules";

}   // namespace sorvel::resource_paths
