// How the engine turns a page into pixels on this machine (web_context.hpp).

#include "web_context.hpp"

#include <glib.h>

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace shell::gtk {
namespace {

bool set_and_not_off(const char* name) noexcept {
    const char* value = g_getenv(name);
    return value != nullptr && *value != '\0' && std::string_view(value) != "0" &&
           g_ascii_strcasecmp(value, "false") != 0;
}

// Kernel drivers that create a render node without any GPU behind it; Mesa
// draws with llvmpipe on them just as it does with no node at all.
bool is_virtual_device(const std::filesystem::path& render_node) noexcept {
    constexpr std::array<std::string_view, 2> without_gpu{"vgem", "vkms"};
    std::error_code error;
    auto driver = std::filesystem::read_symlink(
        std::filesystem::path("/sys/class/drm") / render_node.filename() / "device" / "driver", error);
    if (error)
        return false;   // unknown: assume a real GPU, which is the engine's own assumption
    const std::string name = driver.filename().string();
    for (std::string_view virtual_driver : without_gpu)
        if (name == virtual_driver)
            return true;
    return false;
}

// True when nothing but a software GL renderer can draw here.
bool gl_is_software_only() noexcept {
    // Mesa's own switch: the user has asked for software rendering.
    if (set_and_not_off("LIBGL_ALWAYS_SOFTWARE"))
        return true;
    // Every GPU driver, Mesa's or NVIDIA's, gives applications a DRM render
    // node; /dev and /sys live in memory, so looking costs no disk wait.
    std::error_code error;
    std::filesystem::directory_iterator entries("/dev/dri", error);
    if (error)
        return true;
    try {
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("renderD") && !is_virtual_device(entry.path()))
                return false;
        }
    } catch (const std::exception&) {
        return false;   // could not tell: leave the engine's default
    }
    return true;
}

}   // namespace

void choose_compositing_mode() noexcept {
    // The engine's own switches are the user's explicit choice; they win.
    if (g_getenv("WEBKIT_FORCE_COMPOSITING_MODE") != nullptr || g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") != nullptr)
        return;
    if (gl_is_software_only())
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
}

}   // namespace shell::gtk
