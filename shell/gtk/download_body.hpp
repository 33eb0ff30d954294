#pragma once
// When a downloaded body counts as complete.

#include <cstdint>
#include <optional>
#include <string_view>

namespace shell::gtk {

// The engine only knows how many bytes it received; a body shorter than the
// length the server announced was cut off, even where the engine (HTTP/1.0)
// reports it as finished. A compressed body is announced at its compressed
// length but received decoded, so its two lengths cannot be compared and it
// counts as complete. An announced length of 0 means none was announced.
bool body_complete(std::uint64_t announced_length, std::uint64_t received_length,
                   std::optional<std::string_view> content_encoding) noexcept;

}   // namespace shell::gtk
