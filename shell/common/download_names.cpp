#include "download_names.hpp"

#include <algorithm>
#include <array>

namespace shell {
namespace {

// Compressed archives keep their two-part extension together, as browsers do:
// "archive.tar.gz" becomes "archive (1).tar.gz", not "archive.tar (1).gz".
constexpr std::array compression_extensions{"gz", "bz", "bz2", "xz", "z", "lz", "lzma", "lzo", "zst"};

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string ascii_lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    return lower;
}

bool is_compression_extension(std::string_view extension) {
    const std::string lower = ascii_lowered(extension);
    return std::find(compression_extensions.begin(), compression_extensions.end(), lower) !=
           compression_extensions.end();
}

// Where the extension starts, or the end of the name. A leading dot names a
// hidden file, it does not start an extension (".bashrc" has none).
std::size_t extension_start(std::string_view name) {
    std::size_t last = name.rfind('.');
    if (last == std::string_view::npos || last == 0)
        return name.size();
    if (is_compression_extension(name.substr(last + 1))) {
        std::size_t before = name.rfind('.', last - 1);
        if (before != std::string_view::npos && before != 0 && last - before - 1 >= 1 && last - before - 1 <= 4)
            return before;
    }
    return last;
}

// The bytes of the UTF-8 character that starts at `text[at]`, and the UTF-16
// units it becomes. A byte that starts no well-formed character counts as one
// byte and one unit, as the U+FFFD it becomes on Windows.
struct Character {
    std::size_t bytes;
    std::size_t utf16_units;
};

Character character_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xE  ? 3
                               : lead >> 3 == 0x1E ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size())
        return {1, 1};
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80)
            return {1, 1};
    return {length, length == 4 ? 2u : 1u};
}

std::size_t length_in(NameLimits::Units units, std::string_view text) {
    if (units == NameLimits::Units::bytes)
        return text.size();
    std::size_t length = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Character c = character_at(text, at);
        length += c.utf16_units;
        at += c.bytes;
    }
    return length;
}

bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The longest start of `text` that has at most `most` units and does not end
// inside a character, so a surrogate pair is never split either.
std::string_view cut_at_character(NameLimits::Units units, std::string_view text, std::size_t most) {
    if (units == NameLimits::Units::bytes) {
        if (text.size() <= most)
            return text;
        while (most > 0 && is_continuation_byte(text[most]))
            --most;
        return text.substr(0, most);
    }
    std::size_t length = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const Character c = character_at(text, at);
        if (length + c.utf16_units > most)
            break;
        length += c.utf16_units;
        at += c.bytes;
    }
    return text.substr(0, at);
}

std::string fit(std::string_view name, int number, NameLimits::Units units, std::size_t limit) {
    const std::string mark = number == 0 ? std::string() : " (" + std::to_string(number) + ")";
    std::string_view stem = name.substr(0, extension_start(name));
    std::string_view extension = name.substr(stem.size());
    // An extension that leaves no room for the name before it is treated as
    // part of the name: "x.<200 bytes>" keeps its start, not its end.
    const std::size_t extension_length = length_in(units, extension);
    if (extension_length + mark.size() >= limit && !extension.empty()) {
        stem = name;
        extension = {};
    }
    const std::size_t kept_after = mark.size() + length_in(units, extension);
    if (kept_after >= limit)
        return {};
    std::string_view kept = cut_at_character(units, stem, limit - kept_after);
    if (kept.empty() && !stem.empty())
        return {};
    return std::string(kept) + mark + std::string(extension);
}

// Windows drops them from the end of a name, so a file created as "notes. "
// would be "notes", and another name than the one reserved.
std::string without_trailing_dots_and_spaces(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name;
}

bool is_windows_reserved_character(char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

// Superscript one, two and three, which Windows counts as digits here.
constexpr std::array device_names{"con",         "prn",         "aux",         "nul",
                                  "conin$",      "conout$",     "com\xC2\xB9", "com\xC2\xB2",
                                  "com\xC2\xB3", "lpt\xC2\xB9", "lpt\xC2\xB2", "lpt\xC2\xB3"};

}   // namespace

std::string last_component(std::string_view suggested) {
    if (std::size_t slash = suggested.rfind('/'); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    if (suggested == "." || suggested == "..")
        return {};
    return std::string(suggested);
}

std::string numbered_name(std::string_view name, int number) {
    return fitted_name(name, number, std::string_view::npos);
}

std::string fitted_name(std::string_view name, int number, std::size_t limit) {
    return fit(name, number, NameLimits::Units::bytes, limit);
}

NameLimits posix_name_limits(std::size_t name_max) noexcept {
    return NameLimits{.units = NameLimits::Units::bytes, .longest = name_max};
}

NameLimits windows_name_limits(std::size_t path_before_name) noexcept {
    constexpr std::size_t longest_name = 255;
    constexpr std::size_t longest_path = 260 - 1;   // MAX_PATH less the terminating NUL
    const std::size_t room = path_before_name < longest_path ? longest_path - path_before_name : 0;
    return NameLimits{
        .units = NameLimits::Units::utf16, .longest = std::min(longest_name, room), .windows_names = true};
}

bool is_windows_device_name(std::string_view name) {
    // Windows looks at the name before its first dot, trailing spaces dropped.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    const std::string lower = ascii_lowered(base);
    if (std::find(device_names.begin(), device_names.end(), lower) != device_names.end())
        return true;
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '0' &&
           lower[3] <= '9';
}

std::string windows_safe_name(std::string_view name) {
    std::string safe(name);
    std::replace_if(safe.begin(), safe.end(), is_windows_reserved_character, '_');
    safe = without_trailing_dots_and_spaces(std::move(safe));
    if (is_windows_device_name(safe))
        safe.insert(0, "_");
    return safe;
}

std::string fitted_name(std::string_view name, int number, const NameLimits& limits) {
    if (!limits.windows_names)
        return fit(name, number, limits.units, limits.longest);
    const std::string safe = windows_safe_name(name);
    if (safe.empty())
        return {};
    std::string fitted = without_trailing_dots_and_spaces(fit(safe, number, limits.units, limits.longest));
    // A cut can leave a device's name ("CONSOLE" cut to "CON"); the same cut
    // after a "_" cannot.
    if (is_windows_device_name(fitted))
        fitted = without_trailing_dots_and_spaces(fit("_" + safe, number, limits.units, limits.longest));
    return fitted;
}

}   // namespace shell
