// UTF-8 as browsers decode it. The URL parser needs it for its input, and the
// program for any text that reaches a page.
#pragma once

#include <string>
#include <string_view>

namespace url {

bool is_valid_utf8(std::string_view s) noexcept;

// Replaces each maximal invalid subsequence with U+FFFD, the way the Encoding
// Standard's UTF-8 decoder does, so the result is always valid UTF-8.
std::string replace_invalid_utf8(std::string_view s);

}   // namespace url
