#include "unicode.hpp"

#include <cstddef>
#include <cstring>

namespace url::detail {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";   // U+FFFD in UTF-8

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid. On an
// invalid sequence `*bad_len` gets the length of its maximal subpart (at least
// one byte), which is what one U+FFFD replaces.
std::size_t valid_sequence_length(std::string_view s, std::size_t i, std::size_t* bad_len) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return 1;
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;   // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        *bad_len = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            *bad_len = k;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) {
            *bad_len = k;
            return 0;
        }
    }
    return need + 1;
}

}   // namespace
}   // namespace url::detail

namespace url {

using detail::kReplacement;
using detail::valid_sequence_length;

bool is_valid_utf8(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = valid_sequence_length(s, i, &bad);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t bad = 0;
        const std::size_t len = valid_sequence_length(s, i, &bad);
        if (len != 0) {
            out.append(s.data() + i, len);
            i += len;
        } else {
            out.append(kReplacement, 3);
            i += bad;
        }
    }
    return out;
}

}   // namespace url
