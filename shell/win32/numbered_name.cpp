/*
 * Cuts the name where its extension starts and puts the number between the two halves; the folder
 * itself is never looked at here.
 */
#include "numbered_name.hpp"

#include <algorithm>
#include <array>

namespace shell::win32 {
namespace {

constexpr std::array compression_extensions{"gz", "bz", "bz2", "xz", "z", "lz", "lzma", "lzo", "zst"};

bool is_compression_extension(std::string_view extension) {
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return std::find(compression_extensions.begin(), compression_extensions.end(), lower) !=
           compression_extensions.end();
}

// Where the extension starts, or npos.
std::size_t extension_start(std::string_view name) {
    std::size_t last = name.rfind('.');
    if (last == std::string_view::npos || last == 0)
        return std::string_view::npos;
    // In "notes.backup.gz" the part between the dots has six characters, over the limit of four,
    // so only ".gz" counts as the extension.
    if (is_compression_extension(name.substr(last + 1))) {
        std::size_t before = name.rfind('.', last - 1);
        if (before != std::string_view::npos && before != 0 && last - before - 1 >= 1 && last - before - 1 <= 4)
            return before;
    }
    return last;
}

}   // namespace

std::string numbered_name(std::string_view name, int number) {
    // npos is the largest size_t, so the minimum turns "no extension" into the name's end; substr
    // would throw on npos itself.
    std::size_t split = std::min(extension_start(name), name.size());
    return std::string(name.substr(0, split)) + " (" + std::to_string(number) + ")" + std::string(name.substr(split));
}

}   // namespace shell::win32
