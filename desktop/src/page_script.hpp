#pragma once
// The script every document of the main frame receives before its own:
// pop-ups and new-tab links stay in the window, and the page gets the toast
// function. Its source is page_script.js, embedded by the build.

#include "page_script_source.hpp"

#include <string_view>

namespace sorvel {

inline constexpr std::string_view PageScript = page_script_source;

}   // namespace sorvel
