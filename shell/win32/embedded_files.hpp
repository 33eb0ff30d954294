#pragma once
// Files built into the executable, looked up by their resource path: the
// packaged page table names them. A source file the build generates for the
// program registers them before main runs; nothing is ever read from disk.

#include <optional>
#include <span>
#include <string_view>

namespace shell::win32 {

struct EmbeddedFile {
    std::string_view path;
    std::string_view bytes;
};

// Replaces the registered files; `files` must live for the process's life.
void register_embedded_files(std::span<const EmbeddedFile> files) noexcept;

std::optional<std::string_view> embedded_file(std::string_view path) noexcept;

}   // namespace shell::win32
