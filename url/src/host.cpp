#include "host.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "idna.hpp"
#include "percent_encode.hpp"
#include "unicode.hpp"
#include "url/url.hpp"

namespace url::detail {
namespace {

constexpr bool is_ascii_digit(int c) noexcept {
    return c >= '0' && c <= '9';
}

// Values at or above this are all the same to the IPv4 parser: it fails on
// them. Saturating keeps a long run of digits from overflowing.
constexpr std::uint64_t kIpv4Saturated = std::uint64_t{1} << 40;

struct Ipv4Number {
    std::uint64_t value;
    bool valid;
};

// The IPv4 number parser. Linear in the length of the part.
Ipv4Number ipv4_number_parse(std::string_view input) {
    // 1. If input is the empty string, then return failure.
    if (input.empty())
        return {0, false};
    // 2-4. Pick the radix from a "0x"/"0X" or "0" prefix.
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 5. If input is the empty string, then return (0, true).
    if (input.empty())
        return {0, true};
    // 6-7. Every code point must be a radix-R digit; the value is the integer.
    std::uint64_t value = 0;
    for (char ch : input) {
        const auto c = static_cast<unsigned char>(ch);
        unsigned digit = 0;
        if (radix == 16) {
            if (!is_ascii_hex_digit(c))
                return {0, false};
            digit = static_cast<unsigned>(hex_value(c));
        } else {
            if (!is_ascii_digit(c) || (radix == 8 && c > '7'))
                return {0, false};
            digit = c - '0';
        }
        value = value * radix + digit;
        if (value > kIpv4Saturated)
            value = kIpv4Saturated;
    }
    return {value, true};
}

// "ends in a number" checker.
bool ends_in_a_number(std::string_view input) {
    // 1-2. Split on "."; a trailing empty part is dropped (unless it is the only one).
    if (!input.empty() && input.back() == '.') {
        input.remove_suffix(1);
    }
    // 3. Let last be the last item in parts.
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // Optimisation: both tests below need last to start with an ASCII digit
    // (an IPv4 number is decimal, "0"-octal or "0x"-hex), which most domains'
    // last labels do not.
    if (last.empty() || !is_ascii_digit(static_cast<unsigned char>(last[0])))
        return false;
    // 4. Non-empty and only ASCII digits.
    if (!last.empty()) {
        bool all_digits = true;
        for (char c : last)
            all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
        if (all_digits)
            return true;
    }
    // 5. Parsing last as an IPv4 number does not fail (this catches "0x" forms).
    return ipv4_number_parse(last).valid;
}

// The IPv4 parser. Returns nullopt on failure.
std::optional<std::uint32_t> ipv4_parse(std::string_view input) {
    // 1. Split input on "."; 2. drop a trailing empty part when there are others.
    std::array<std::string_view, 4> parts{};
    std::size_t count = 0;
    if (!input.empty() && input.back() == '.' && input.size() > 1)
        input.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        // 3. If parts's size is greater than 4, return failure.
        if (count == 4)
            return std::nullopt;
        parts[count++] = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // 4-5. Parse each part.
    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < count; ++i) {
        const Ipv4Number n = ipv4_number_parse(parts[i]);
        if (!n.valid)
            return std::nullopt;
        numbers[i] = n.value;
    }
    // 7. If any but the last item in numbers is greater than 255, return failure.
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    // 8. If the last item is >= 256^(5 - numbers's size), return failure.
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count))))
        return std::nullopt;
    // 9-11. Combine.
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t counter = 0; counter + 1 < count; ++counter)
        ipv4 += numbers[counter] << (8 * (3 - counter));
    return static_cast<std::uint32_t>(ipv4);
}

void ipv4_serialize(std::uint32_t address, std::string& out) {
    out.clear();
    for (int i = 3; i >= 0; --i) {
        out += std::to_string((address >> (8 * i)) & 0xFF);
        if (i != 0)
            out += '.';
    }
}

// The IPv6 parser, on the text between the brackets.
std::optional<std::array<std::uint16_t, 8>> ipv6_parse(std::string_view input) {
    // 1-4.
    std::array<std::uint16_t, 8> address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = input.size();
    auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
    // 5. A leading "::".
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        ++piece_index;
        compress = piece_index;
    }
    // 6. While c is not the EOF code point.
    while (at(p) != -1) {
        // 6.1
        if (piece_index == 8)
            return std::nullopt;
        // 6.2 A "::" in the middle.
        if (at(p) == ':') {
            if (compress)
                return std::nullopt;
            ++p;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 6.3-6.4 Up to four hex digits.
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_ascii_hex_digit(at(p))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        // 6.5 An embedded IPv4 address.
        if (at(p) == '.') {
            if (length == 0)
                return std::nullopt;
            p -= length;
            if (piece_index > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!is_ascii_digit(at(p)))
                    return std::nullopt;
                while (is_ascii_digit(at(p))) {
                    const int number = at(p) - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255)
                        return std::nullopt;
                    ++p;
                }
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        // 6.6-6.7
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1)
                return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        // 6.8-6.9
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // 7. Move the pieces after the "::" to the end.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // 8.
        return std::nullopt;
    }
    return address;
}

// The IPv6 serializer, with the brackets the host serializer adds.
void ipv6_serialize(const std::array<std::uint16_t, 8>& address, std::string& out) {
    // 2-3. compress is the first longest run of two or more zero pieces.
    int compress = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        if (j - i > best_len) {
            best_len = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out.clear();
    out += '[';
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0)
            continue;
        ignore0 = false;
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // Lower-case hex without leading zeros.
        const unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned d = (v >> shift) & 0xF;
            if (d != 0 || started || shift == 0) {
                out += kHex[d];
                started = true;
            }
        }
        if (i != 7)
            out += ':';
    }
    out += ']';
}

// The opaque-host parser.
bool opaque_host_parse(std::string_view input, std::string& out) {
    // 1. A forbidden host code point makes it a failure.
    for (char c : input)
        if (kForbiddenHostCodePoints.contains(static_cast<unsigned char>(c)))
            return false;
    // 3. Percent-encode with the C0 control percent-encode set.
    out.clear();
    percent_encode_append<kC0ControlPercentEncodeSet>(out, input);
    return true;
}

}   // namespace

bool domain_to_ascii_lenient(std::string_view domain, std::string& out) {
    // Optimisation: with these flags UTS #46 only lower-cases an all-ASCII
    // domain, so ICU is not asked. It also keeps ASCII "xn--" labels as they
    // are, which the URL Standard's tests expect and ICU 72 does not do. One
    // pass lower-cases and notes whether a byte is not ASCII (then ICU takes
    // the whole domain) or a forbidden domain code point (step 3.2 below).
    // The loop ORs flags together rather than branching on each byte.
    out.resize(domain.size());
    char* const lower = out.data();
    unsigned all_bytes = 0;
    bool forbidden = false;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const auto c = static_cast<unsigned char>(domain[i]);
        all_bytes |= c;
        forbidden |= kForbiddenDomainCodePoints.contains(c);
        lower[i] = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    }
    if ((all_bytes & 0x80) != 0) {
        // 1-2. UTS #46 ToASCII; a failure value is a failure.
        std::optional<std::string> r = uts46_to_ascii(domain, false);
        if (!r)
            return false;
        out = std::move(*r);
        forbidden = false;
        for (char c : out)
            forbidden = forbidden || kForbiddenDomainCodePoints.contains(static_cast<unsigned char>(c));
    }
    // 3.1 An empty result is a failure.
    if (out.empty())
        return false;
    // 3.2 So is a forbidden domain code point.
    return !forbidden;
}

bool host_parse(std::string_view input, bool is_opaque, std::string& out) {
    // 1. An IPv6 address in brackets.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return false;
        const auto address = ipv6_parse(input.substr(1, input.size() - 2));
        if (!address)
            return false;
        ipv6_serialize(*address, out);
        return true;
    }
    // 2. Not special: an opaque host.
    if (is_opaque)
        return opaque_host_parse(input, out);
    // 4. domain = UTF-8 decode without BOM of the percent-decoding of input.
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        decoded = percent_decode(input);
        if (!is_valid_utf8(decoded))
            decoded = replace_invalid_utf8(decoded);
        domain = decoded;
    }
    // 5-7. domain to ASCII.
    if (!domain_to_ascii_lenient(domain, out))
        return false;
    // 8. An ASCII domain that ends in a number is an IPv4 address.
    if (ends_in_a_number(out)) {
        const auto ipv4 = ipv4_parse(out);
        if (!ipv4)
            return false;
        ipv4_serialize(*ipv4, out);
    }
    // 9. Return asciiDomain.
    return true;
}

}   // namespace url::detail

namespace url {

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    std::string storage;
    if (!detail::is_valid_utf8(domain)) {
        storage = detail::replace_invalid_utf8(domain);
        domain = storage;
    }
    if (be_strict)
        return detail::uts46_to_ascii(domain, true);
    std::string out;
    if (!detail::domain_to_ascii_lenient(domain, out))
        return std::nullopt;
    return out;
}

std::optional<std::string> parse_host_for_testing(std::string_view input, bool is_opaque) {
    std::string storage;
    if (!detail::is_valid_utf8(input)) {
        storage = detail::replace_invalid_utf8(input);
        input = storage;
    }
    std::string out;
    if (!detail::host_parse(input, is_opaque, out))
        return std::nullopt;
    return out;
}

}   // namespace url
