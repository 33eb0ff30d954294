#include "download_body.hpp"

namespace shell::gtk {
namespace {

// An empty header lists no coding at all, which is the same as identity.
bool is_identity(std::string_view encoding) noexcept {
    if (encoding.empty())
        return true;
    constexpr std::string_view identity = "identity";
    if (encoding.size() != identity.size())
        return false;
    for (std::size_t i = 0; i < identity.size(); ++i) {
        char c = encoding[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != identity[i])
            return false;
    }
    return true;
}

}   // namespace

bool body_complete(std::uint64_t announced_length, std::uint64_t received_length,
                   std::optional<std::string_view> content_encoding) noexcept {
    if (content_encoding && !is_identity(*content_encoding))
        return true;
    return announced_length == 0 || received_length >= announced_length;
}

}   // namespace shell::gtk
