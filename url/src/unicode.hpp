// UTF-8 checks for input that comes from outside: the parser works on bytes
// and relies on them being valid UTF-8.
#pragma once

#include "url/utf8.hpp"

#include <string>
#include <string_view>

namespace url::detail {

// Invalid input becomes U+FFFD first, so the UTF-8 percent-encoding that
// follows sees what a browser would have.
using url::is_valid_utf8;
using url::replace_invalid_utf8;

}   // namespace url::detail
