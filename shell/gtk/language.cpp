// The language the toolkit and the engine speak (web_context.hpp).
//
// Both translate through gettext, in this process and in the engine's own
// processes, which inherit its environment, so the language is set there,
// before anything has read it. LANGUAGE picks the catalogs, but gettext
// reads it only when the messages locale is not "C": a desktop locale this
// machine has not generated (a French desktop on a system with the English
// locale alone) leaves the C library in "C", and every text would stay
// English. Then the process takes C.UTF-8, which glibc always ships.
//
// The applications the window starts (the browser, a mail program) are the
// desktop's, not the program's: they get the two variables back as the
// program found them.

#include "web_context.hpp"

#include <glib.h>
#include <gtk/gtk.h>

#include <array>
#include <clocale>
#include <cstring>
#include <optional>
#include <string>

namespace shell::gtk {
namespace {

constexpr const char* catalog_language = "ar";
constexpr const char* neutral_locale = "C.UTF-8";

// The variables the program sets for itself, and the desktop's values of
// them, kept only to be handed back unchanged.
struct DesktopValue {
    const char* name;
    std::optional<std::string> value;
};
std::array<DesktopValue, 2> desktop_values{{{"LANGUAGE", std::nullopt}, {"LC_ALL", std::nullopt}}};

void keep_desktop_values() noexcept {
    try {
        for (DesktopValue& kept : desktop_values)
            if (const char* value = g_getenv(kept.name))
                kept.value = value;
    } catch (...) {
        // Out of memory at start: the applications started get Arabic too.
    }
}

bool ignores_language(const char* messages_locale) noexcept {
    return messages_locale == nullptr || std::strcmp(messages_locale, "C") == 0 ||
           std::strcmp(messages_locale, "POSIX") == 0;
}

}   // namespace

void speak_arabic() noexcept {
    keep_desktop_values();
    g_setenv("LANGUAGE", catalog_language, TRUE);
    const bool desktop_locale_loads = std::setlocale(LC_ALL, "") != nullptr;
    if (desktop_locale_loads && !ignores_language(std::setlocale(LC_MESSAGES, nullptr)))
        return;
    g_setenv("LC_ALL", neutral_locale, TRUE);
    // A system without even C.UTF-8 stays in "C": the program still starts,
    // and the toolkit's and the engine's own texts are English.
    std::setlocale(LC_ALL, "");
}

void lay_out_toolkit_right_to_left() noexcept {
    // The toolkit takes its direction from its catalog's word for it; the
    // window is right to left even where that catalog is missing.
    gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
}

GObjectPtr<GAppLaunchContext> desktop_launch_context() noexcept {
    auto context = adopt(g_app_launch_context_new());
    for (const DesktopValue& kept : desktop_values) {
        if (kept.value)
            g_app_launch_context_setenv(context.get(), kept.name, kept.value->c_str());
        else
            g_app_launch_context_unsetenv(context.get(), kept.name);
    }
    return context;
}

}   // namespace shell::gtk
