// UTF-8 checks for input that comes from outside: the parser works on bytes
// and relies on them being valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

bool is_ascii(std::string_view s) noexcept;
bool is_valid_utf8(std::string_view s) noexcept;

// Replaces each maximal invalid subsequence with U+FFFD, the way the Encoding
// Standard's UTF-8 decoder does, so that the UTF-8 percent-encoding that
// follows sees what a browser would have.
std::string replace_invalid_utf8(std::string_view s);

}  // namespace url::detail
