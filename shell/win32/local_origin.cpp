#include "local_origin.hpp"

#include "embedded_files.hpp"
#include "common/local_pages.hpp"
#include "text.hpp"

#include <optional>
#include <string>

namespace shell::win32 {

std::wstring local_origin_filter() {
    return to_utf16(std::string(local_origin) + "/*");
}

LocalAnswer answer_local_request(const PageTable& pages, std::string_view address) noexcept {
    const std::optional<std::string> resource = packaged_page_resource(pages, local_origin, address);
    if (!resource)
        return {};
    if (auto bytes = embedded_file(*resource))
        return {200, *bytes};
    return {};
}

}   // namespace shell::win32
