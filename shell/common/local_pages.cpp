#include "local_pages.hpp"

#include "unreachable_page.hpp"

#include <url/url.hpp>

namespace shell {

std::optional<std::string> packaged_page_resource(const PageTable& pages, std::string_view origin,
                                                  std::string_view address) noexcept {
    try {
        std::optional<url::Url> parsed = url::parse(address);
        if (!parsed)
            return std::nullopt;
        // Only the bare origin: "https://sorvel.localhost:8443/" and
        // "https://user@sorvel.localhost/" are other origins.
        const std::string_view href = parsed->href();
        if (!href.starts_with(origin) || !href.substr(origin.size()).starts_with('/'))
            return std::nullopt;
        const std::string_view path = parsed->path_view();
        // The shell's own page owns its path, whatever the table says.
        if (path == unreachable_page_path)
            return std::nullopt;
        auto found = pages.find(std::string(path));
        if (found == pages.end())
            return std::nullopt;
        return found->second;
    } catch (...) {
        return std::nullopt;   // out of memory for a string: answered as no page of ours
    }
}

bool is_packaged_page(const PageTable& pages, std::string_view origin, std::string_view address) noexcept {
    return packaged_page_resource(pages, origin, address).has_value();
}

bool opens_behind_stand_in(const PageTable& pages, std::string_view origin, std::string_view first_address) noexcept {
    return is_packaged_page(pages, origin, first_address) || first_address.starts_with("http");
}

}   // namespace shell
