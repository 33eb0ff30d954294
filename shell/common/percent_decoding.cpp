/*
 * Decodes in one pass and gives up at the first malformed escape, so a caller never gets
 * half-decoded text.
 */
#include "common/percent_decoding.hpp"

#include <url/utf8.hpp>

namespace shell {
namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}   // namespace

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" stops here (0 + 2 >= 2), "%41" goes on.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Checked on the whole result, since one character may span several escapes, as "%D9%85" does.
    if (out.find('\0') != std::string::npos || !url::is_valid_utf8(out))
        return std::nullopt;
    return out;
}

}   // namespace shell
