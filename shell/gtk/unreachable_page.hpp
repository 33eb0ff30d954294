#pragma once
// The Arabic page that stands in for a page of the window that cannot be
// reached. It lives on the program's local origin, so nothing of it is ever
// asked of the portal.

#include <optional>
#include <string>
#include <string_view>

namespace shell::gtk {

inline constexpr std::string_view unreachable_page_path = "/__tv/unreachable";

// The page's HTML for the query of its address ("kind=…&to=…"), or nothing
// when the query names no known failure or no web address to retry.
std::optional<std::string> unreachable_page_html(std::string_view query);

}   // namespace shell::gtk
