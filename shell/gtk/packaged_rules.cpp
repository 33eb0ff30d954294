#include "packaged_rules.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

namespace shell::gtk {
namespace {

GBytesPtr resource(std::string_view folder, const char* leaf) noexcept {
    GCharPtr path(g_build_path("/", std::string(folder).c_str(), leaf, nullptr));
    return GBytesPtr(g_resources_lookup_data(path.get(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

}   // namespace

std::optional<PackagedRules> find_packaged_rules(std::string_view resource_folder) noexcept {
    if (resource_folder.empty())
        return std::nullopt;
    GBytesPtr name = resource(resource_folder, "name");
    GBytesPtr compiled = resource(resource_folder, "compiled");
    if (!name || !compiled)
        return std::nullopt;
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(name.get(), &size));
    try {
        return PackagedRules{std::string(text, size), std::move(compiled)};
    } catch (...) {
        return std::nullopt;   // out of memory: the rules are compiled instead
    }
}

bool seed_rules_folder(const std::string& folder, std::string_view identifier, const PackagedRules& packaged) noexcept {
    const std::string& name = packaged.file_name;
    // Another build's rules, or a name that is not a plain file name.
    if (identifier.empty() || !name.ends_with(identifier) || name.find('/') != std::string::npos)
        return false;
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return false;
    GCharPtr path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
    gsize size = 0;
    const auto* data = static_cast<const gchar*>(g_bytes_get_data(packaged.compiled.get(), &size));
    // Written beside and renamed into place, so that a second window's load
    // never reads half a file; private to the user, as the engine keeps it.
    return g_file_set_contents_full(path.get(), data, static_cast<gssize>(size), G_FILE_SET_CONTENTS_CONSISTENT, 0600,
                                    nullptr);
}

}   // namespace shell::gtk
