#pragma once
// Every fixed text the user sees, in UTF-8. The only source file of the
// program with bytes outside ASCII.

#include <string_view>

namespace sorvel::texts {

// The product, "student", "educational", an em dash, the maker and "AI".
inline constexpr std::string_view window_title = "سورفل الطالب التعليمية — تافرين AI";

} // namespace sorvel::texts
