// The language the toolkit and the engine speak (web_context.hpp).
//
// Both translate through gettext, in this process and in the engine's own
// processes, which inherit its environment, so the language is set there,
// before anything has read it. LANGUAGE picks the catalogs, but gettext
// reads it only when the messages locale is not "C": a desktop locale this
// machine has not generated (a French desktop on a system with the English
// locale alone) leaves the C library in "C", and every text would stay
// English. Then the process takes C.UTF-8, which glibc always ships.

#include "web_context.hpp"

#include <glib.h>
#include <gtk/gtk.h>

#include <clocale>
#include <cstring>

namespace shell::gtk {
namespace {

constexpr const char* catalog_language = "ar";
constexpr const char* neutral_locale = "C.UTF-8";

bool ignores_language(const char* messages_locale) noexcept {
    return messages_locale == nullptr || std::strcmp(messages_locale, "C") == 0 ||
           std::strcmp(messages_locale, "POSIX") == 0;
}

}   // namespace

void speak_arabic() noexcept {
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

}   // namespace shell::gtk
