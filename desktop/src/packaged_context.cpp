#include "packaged_context.hpp"

#include "build_identity.hpp"
#include "resource_paths.hpp"

#include <shell/platform.hpp>

namespace sorvel {

shell::Context packaged_context() {
    shell::Context context;
    context.identity = {
        .product_name = std::string(identity::product_name),
        .version = std::string(identity::version),
        .identifier = std::string(identity::identifier),
        .package_name = std::string(identity::package_name),
        .authors = std::string(identity::package_authors),
        .description = std::string(identity::package_description),
    };
    // The local origin serves these request paths and nothing else.
    for (std::string_view request_path : {"/", "/index.html"})
        context.pages.emplace(request_path, resource_paths::connecting_page);
    // A missing or broken image only costs the window its icon.
    context.default_window_icon = shell::load_default_window_icon(resource_paths::window_icons);
    context.compiled_navigation_rules = std::string(resource_paths::compiled_navigation_rules);
    return context;
}

}   // namespace sorvel
