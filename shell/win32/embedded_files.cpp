#include "embedded_files.hpp"

namespace shell::win32 {
namespace {

// Constant-initialised, so a registration made by another file's static
// initialiser cannot come before it.
std::span<const EmbeddedFile> registered;

}   // namespace

void register_embedded_files(std::span<const EmbeddedFile> files) noexcept {
    registered = files;
}

std::optional<std::string_view> embedded_file(std::string_view path) noexcept {
    for (const EmbeddedFile& file : registered) {
        if (file.path == path)
            return file.bytes;
    }
    return std::nullopt;
}

}   // namespace shell::win32
