#include "local_origin.hpp"

#include "embedded_files.hpp"

#include <url/url.hpp>

#include <string>

namespace shell::win32 {
namespace {

// `address` parsed, when it is of the bare origin: "https://sorvel.localhost:8443/"
// or "https://user@sorvel.localhost/" serialize differently and are another.
std::optional<url::Url> parsed_local_address(std::string_view address) {
    std::optional<url::Url> parsed = url::parse(address);
    if (!parsed || !parsed->href().starts_with(local_origin) ||
        !std::string_view(parsed->href()).substr(local_origin.size()).starts_with('/'))
        return std::nullopt;
    return parsed;
}

}   // namespace

LocalAnswer answer_local_request(const PageTable& pages, std::string_view address) noexcept {
    try {
        std::optional<url::Url> parsed = parsed_local_address(address);
        if (!parsed)
            return {};
        // The path exactly as it was sent, still percent-encoded.
        auto found = pages.find(std::string(parsed->path_view()));
        if (found == pages.end())
            return {};
        if (auto bytes = embedded_file(found->second))
            return {200, *bytes};
    } catch (...) {
        // Out of memory for a path string: answered as not found.
    }
    return {};
}

bool is_packaged_page(const PageTable& pages, std::string_view address) noexcept {
    return answer_local_request(pages, address).status == 200;
}

}   // namespace shell::win32
