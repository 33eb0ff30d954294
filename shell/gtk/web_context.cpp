// The web engine's context for this program, and the local origin it serves.
//
// Map: create_web_context makes the context and registers the local origin,
// keeping its packaged page table on the context (packaged_pages); its
// request handler (on_local_request) answers the shell's own page for an
// unreachable address, the packaged pages, and 404 for everything else.

#include "web_context.hpp"

#include "common/local_pages.hpp"
#include "common/unreachable_page.hpp"

#include <gio/gio.h>

#include <optional>
#include <string>

namespace shell::gtk {
namespace {

constexpr int not_found = 404;

void finish_with_bytes(WebKitURISchemeRequest* request, GBytes* bytes) noexcept {
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
    webkit_uri_scheme_response_set_content_type(response.get(), "text/html; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A plain 404 with an empty body: the engine shows an empty page rather than
// an error page naming the program's internals.
void finish_not_found(WebKitURISchemeRequest* request) noexcept {
    auto stream = adopt(g_memory_input_stream_new());
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), 0));
    webkit_uri_scheme_response_set_status(response.get(), not_found, "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

constexpr const char* pages_key = "sorvel-packaged-pages";
constexpr const char* rules_key = "sorvel-packaged-rules";

// Pages the shell writes itself, besides the packaged ones: the page shown
// for an address that cannot be reached.
std::optional<std::string> shell_page_for(WebKitURISchemeRequest* request) noexcept {
    const char* address = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (address == nullptr || path == nullptr || std::string_view(path) != unreachable_page_path)
        return std::nullopt;
    try {
        return unreachable_page_for(local_origin, address);
    } catch (...) {
        return std::nullopt;   // out of memory while writing the page: answered as not found
    }
}

std::optional<std::string> resource_for(const PageTable& pages, WebKitURISchemeRequest* request) noexcept {
    const char* address = webkit_uri_scheme_request_get_uri(request);
    if (address == nullptr)
        return std::nullopt;
    return packaged_page_resource(pages, local_origin, address);
}

void on_local_request(WebKitURISchemeRequest* request, gpointer web_context) noexcept {
    const PageTable& pages = packaged_pages(WEBKIT_WEB_CONTEXT(web_context));
    if (std::optional<std::string> page = shell_page_for(request)) {
        GBytesPtr bytes(g_bytes_new(page->data(), page->size()));
        finish_with_bytes(request, bytes.get());
        return;
    }
    std::optional<std::string> resource = resource_for(pages, request);
    if (!resource) {
        finish_not_found(request);
        return;
    }
    GErrorOwner error;
    GBytesPtr bytes(g_resources_lookup_data(resource->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error.out()));
    // A table entry without its resource is a broken build; the page is as
    // good as absent, and is answered so.
    if (!bytes) {
        finish_not_found(request);
        return;
    }
    finish_with_bytes(request, bytes.get());
}

// Makes the web context answer the local origin from `pages`. Once per web
// context, before any page loads.
void register_local_origin(WebKitWebContext* web_context, PageTable pages) {
    const std::string scheme(local_origin_scheme);
    // Secure, so the page counts as a secure context and may forward to the
    // portal over https; not "local", which would let it reach file: pages,
    // nor CORS-enabled, so other origins cannot read it.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web_context),
                                                          scheme.c_str());
    // The table stays on the context, where the web view's features find it
    // too; the handler is the context's and never outlives it.
    g_object_set_data_full(G_OBJECT(web_context), pages_key, new PageTable(std::move(pages)),
                           [](gpointer data) { delete static_cast<PageTable*>(data); });
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &on_local_request, web_context, nullptr);
}

}   // namespace

const PageTable& packaged_pages(WebKitWebContext* web_context) noexcept {
    static const PageTable none;
    const auto* pages =
        web_context ? static_cast<const PageTable*>(g_object_get_data(G_OBJECT(web_context), pages_key)) : nullptr;
    return pages ? *pages : none;
}

bool is_packaged_page(WebKitWebView* web_view, std::string_view address) noexcept {
    return shell::is_packaged_page(packaged_pages(webkit_web_view_get_context(web_view)), local_origin, address);
}

const PackagedRules* packaged_rules(WebKitWebContext* web_context) noexcept {
    return web_context ? static_cast<const PackagedRules*>(g_object_get_data(G_OBJECT(web_context), rules_key))
                       : nullptr;
}

GObjectPtr<WebKitWebContext> create_web_context(const Identity& identity, PageTable pages,
                                                std::string_view packaged_rules_resources) {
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
    // Pages are asked for in Arabic alone (Accept-Language: ar, and
    // navigator.language "ar"), the one language the engine has on Windows
    // too: a portal with an English version shows its Arabic one.
    const char* const page_languages[] = {"ar", nullptr};
    webkit_web_context_set_preferred_languages(web_context.get(), page_languages);
    register_local_origin(web_context.get(), std::move(pages));
    if (auto rules = find_packaged_rules(packaged_rules_resources))
        g_object_set_data_full(G_OBJECT(web_context.get()), rules_key, new PackagedRules(*std::move(rules)),
                               [](gpointer data) { delete static_cast<PackagedRules*>(data); });
    // Spelling is switched on later, when a field first has the caret
    // (spelling.cpp): its dictionaries would hold the first page back.
    return web_context;
}

}   // namespace shell::gtk
