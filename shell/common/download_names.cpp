#include "download_names.hpp"

#include <algorithm>
#include <array>

namespace shell {
namespace {

// Compressed archives keep their two-part extension together, as browsers do:
// "archive.tar.gz" becomes "archive (1).tar.gz", not "archive.tar (1).gz".
constexpr std::array compression_extensions{"gz", "bz", "bz2", "xz", "z", "lz", "lzma", "lzo", "zst"};

bool is_compression_extension(std::string_view extension) {
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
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

bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The longest start of `text` that has at most `size` bytes and does not end
// inside a UTF-8 character.
std::string_view cut_at_character(std::string_view text, std::size_t size) {
    if (text.size() <= size)
        return text;
    while (size > 0 && is_continuation_byte(text[size]))
        --size;
    return text.substr(0, size);
}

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
    const std::string mark = number == 0 ? std::string() : " (" + std::to_string(number) + ")";
    std::string_view stem = name.substr(0, extension_start(name));
    std::string_view extension = name.substr(stem.size());
    // An extension that leaves no room for the name before it is treated as
    // part of the name: "x.<200 bytes>" keeps its start, not its end.
    if (extension.size() + mark.size() >= limit && !extension.empty()) {
        stem = name;
        extension = {};
    }
    if (mark.size() + extension.size() >= limit)
        return {};
    std::string_view kept = cut_at_character(stem, limit - mark.size() - extension.size());
    if (kept.empty() && !stem.empty())
        return {};
    return std::string(kept) + mark + std::string(extension);
}

}   // namespace shell
