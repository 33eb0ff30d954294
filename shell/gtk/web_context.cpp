#include "web_context.hpp"

#include "local_origin.hpp"

namespace shell::gtk {

GObjectPtr<WebKitWebContext> create_web_context(const Identity& identity, PageTable pages) {
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), identity.identifier.c_str(), nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), identity.identifier.c_str(), nullptr));

    auto data_manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.get(),
                                                              "base-cache-directory", cache_dir.get(), nullptr));

    // Cookies stay in memory unless told where to live on disk.
    GCharPtr cookie_file(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager.get()),
                                                 cookie_file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    // The engine's own user agent stays as it is: sign-in pages accept it, a
    // custom one risks being refused as an embedded browser.
    auto web_context = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    register_local_origin(web_context.get(), std::move(pages));

    // Spelling in text fields, Arabic and English; the engine leaves out a
    // language whose dictionary is not installed.
    const char* const spelling_languages[] = {"ar", "en_US", nullptr};
    webkit_web_context_set_spell_checking_languages(web_context.get(), spelling_languages);
    webkit_web_context_set_spell_checking_enabled(web_context.get(), TRUE);
    return web_context;
}

}   // namespace shell::gtk
