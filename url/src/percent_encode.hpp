// Percent-encode sets and percent-encoding/decoding, after the URL Standard's
// "Percent-encoded bytes" section.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace url::detail {

// A set of bytes as a 256-bit table. Every code point above U+007E is in each
// percent-encode set, so for UTF-8 input a byte-wise test of the encoded
// bytes gives the same answer as the Standard's per-code-point test.
struct ByteSet {
    std::uint64_t bits[4] = {0, 0, 0, 0};

    constexpr bool contains(unsigned char c) const noexcept { return (bits[c >> 6] >> (c & 63)) & 1U; }
    constexpr ByteSet with(std::string_view chars) const noexcept {
        ByteSet r = *this;
        for (char ch : chars) {
            const auto c = static_cast<unsigned char>(ch);
            r.bits[c >> 6] |= std::uint64_t{1} << (c & 63);
        }
        return r;
    }
    constexpr ByteSet operator|(const ByteSet& o) const noexcept {
        return ByteSet{{bits[0] | o.bits[0], bits[1] | o.bits[1], bits[2] | o.bits[2], bits[3] | o.bits[3]}};
    }
    constexpr ByteSet with_range(unsigned char first, unsigned char last) const noexcept {
        ByteSet r = *this;
        for (unsigned c = first; c <= last; ++c)
            r.bits[c >> 6] |= std::uint64_t{1} << (c & 63);
        return r;
    }
};

// "The C0 control percent-encode set are the C0 controls and all code points
// greater than U+007E (~)."
inline constexpr ByteSet kC0ControlPercentEncodeSet = ByteSet{}.with_range(0x00, 0x1F).with_range(0x7F, 0xFF);
// C0 control set and U+0020 SPACE, U+0022 ("), U+003C (<), U+003E (>), U+0060 (`).
inline constexpr ByteSet kFragmentPercentEncodeSet = kC0ControlPercentEncodeSet.with(" \"<>`");
// C0 control set and U+0020 SPACE, U+0022 ("), U+0023 (#), U+003C (<), U+003E (>).
inline constexpr ByteSet kQueryPercentEncodeSet = kC0ControlPercentEncodeSet.with(" \"#<>");
// The query set and U+0027 (').
inline constexpr ByteSet kSpecialQueryPercentEncodeSet = kQueryPercentEncodeSet.with("'");
// The query set and U+003F (?), U+005E (^), U+0060 (`), U+007B ({), U+007D (}).
inline constexpr ByteSet kPathPercentEncodeSet = kQueryPercentEncodeSet.with("?^`{}");
// The path set and U+002F (/), U+003A (:), U+003B (;), U+003D (=), U+0040 (@),
// U+005B ([) to U+005E (^), and U+007C (|).
inline constexpr ByteSet kUserinfoPercentEncodeSet = kPathPercentEncodeSet.with("/:;=@|").with_range('[', '^');
// The userinfo set and U+0024 ($) to U+0026 (&), U+002B (+), U+002C (,).
inline constexpr ByteSet kComponentPercentEncodeSet = kUserinfoPercentEncodeSet.with_range('$', '&').with("+,");

// Forbidden host code points: NUL, TAB, LF, CR, SPACE, #, /, :, <, >, ?, @, [, \, ], ^, |.
inline constexpr ByteSet kForbiddenHostCodePoints = ByteSet{}.with(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17));
// Forbidden domain code points: the above, the C0 controls, %, and DELETE.
inline constexpr ByteSet kForbiddenDomainCodePoints = kForbiddenHostCodePoints.with_range(0x00, 0x1F).with("%\x7F");

// Like percent_encode_append on in[start..], but stops before the first byte
// in `Stop` and returns its index (in.size() when there is none). This is how
// the parser takes a whole run of a state at once.
//
// Optimisation: the two 256-bit sets are turned into one byte table at
// compile time, so the loop does one load per input byte; and bytes that are
// copied as they are (nearly all of them in real URLs) are skipped eight at
// a time, then appended in one piece.
template <const ByteSet& Set, const ByteSet& Stop>
std::size_t percent_encode_until(std::string& out, std::string_view in, std::size_t start) {
    enum : std::uint8_t { kCopy = 0, kEncode = 1, kStop = 2 };
    static constexpr auto kAction = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned c = 0; c < 256; ++c)
            t[c] = Stop.contains(static_cast<unsigned char>(c))  ? kStop
                   : Set.contains(static_cast<unsigned char>(c)) ? kEncode
                                                                 : kCopy;
        return t;
    }();
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto* const data = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t run = start;   // start of the bytes not yet appended
    std::size_t i = start;
    while (true) {
        // Optimisation: eight bytes to copy at once.
        while (i + 8 <= n &&
               (kAction[data[i]] | kAction[data[i + 1]] | kAction[data[i + 2]] | kAction[data[i + 3]] |
                kAction[data[i + 4]] | kAction[data[i + 5]] | kAction[data[i + 6]] | kAction[data[i + 7]]) == kCopy)
            i += 8;
        if (i == n)
            break;
        const unsigned char c = data[i];
        const std::uint8_t action = kAction[c];
        if (action == kStop)
            break;
        if (action == kEncode) {
            out.append(in.data() + run, i - run);
            const char enc[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            out.append(enc, 3);
            run = i + 1;
        }
        ++i;
    }
    out.append(in.data() + run, i - run);
    return i;
}

// The empty set, for runs that only stop at the end of the input.
inline constexpr ByteSet kNoBytes{};

// UTF-8 percent-encodes `in` (already valid UTF-8) with `Set`, appending to
// `out`. For valid UTF-8 a byte-wise test gives the same result as the
// Standard's per-code-point one: every non-ASCII code point is in each set.
template <const ByteSet& Set> void percent_encode_append(std::string& out, std::string_view in) {
    percent_encode_until<Set, kNoBytes>(out, in, 0);
}

constexpr bool is_ascii_hex_digit(int c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr int hex_value(int c) noexcept {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Percent-decode a byte sequence: "%XX" with two hex digits becomes the byte,
// anything else is copied as is.
inline std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex_digit(static_cast<unsigned char>(in[i + 1])) &&
            is_ascii_hex_digit(static_cast<unsigned char>(in[i + 2]))) {
            out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(in[i + 1])) * 16 +
                                            hex_value(static_cast<unsigned char>(in[i + 2]))));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

}   // namespace url::detail
