#pragma once
// Percent-decoding of a part of an address, for the shell's rules that read
// one back as text: the unreachable page's query, a PDF's name from its path.

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The bytes of `text` with each %XX decoded. Nothing when a "%" is not
// followed by two hex digits, or when the result is not text (a NUL, or not
// UTF-8): such a part is then taken as it was written, or not at all.
std::optional<std::string> percent_decoded(std::string_view text);

}   // namespace shell
