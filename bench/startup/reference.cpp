// The least a WebKitGTK 4.1 program can do to show the portal: one GTK window
// of 1280 x 800 holding one web view with the engine's default settings and
// default context. The start-up benchmark holds sorvel_desktop_fixture up
// against this, so nothing here may do more than the engine needs.
//
// With `--content-rules FILE` it also does what the program does before its
// first load: it loads the content rules in FILE from the engine's store in
// its cache folder, compiling them there when they are not yet (a first
// start), and loads the address only once they are in place. Against the
// bare window, that is the rules' first-load wait alone.
//
// With `--connecting-page FILE` it opens the page in FILE first, served from
// a scheme of its own as the program serves its connecting page, and the
// page's script forwards to the address. Against the bare window, that is
// what a first document that forwards costs the engine, with nothing of the
// program's around it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

struct Pending {
    WebKitWebView* web_view;
    WebKitUserContentFilterStore* store;
    GBytes* source;
};

void load_with(Pending* pending, WebKitUserContentFilter* filter) {
    if (filter != nullptr) {
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(pending->web_view), filter);
        webkit_user_content_filter_unref(filter);
    }
    webkit_web_view_load_uri(pending->web_view, REFERENCE_ADDRESS);
    g_object_unref(pending->store);
    g_bytes_unref(pending->source);
    delete pending;
}

void on_compiled(GObject*, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    load_with(pending, webkit_user_content_filter_store_save_finish(pending->store, result, nullptr));
}

void on_loaded(GObject*, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (WebKitUserContentFilter* filter =
            webkit_user_content_filter_store_load_finish(pending->store, result, nullptr)) {
        load_with(pending, filter);
        return;
    }
    webkit_user_content_filter_store_save(pending->store, "rules", pending->source, nullptr, &on_compiled, pending);
}

// The connecting page, the only document its scheme serves.
void serve_page(WebKitURISchemeRequest* request, gpointer page) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(static_cast<GBytes*>(page));
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(static_cast<GBytes*>(page))));
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

bool open_on_connecting_page(WebKitWebView* web_view, const char* path) {
    gchar* page = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path, &page, &length, nullptr))
        return false;
    WebKitWebContext* context = webkit_web_view_get_context(web_view);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "sorvel");
    webkit_web_context_register_uri_scheme(context, "sorvel", &serve_page, g_bytes_new_take(page, length),
                                           reinterpret_cast<GDestroyNotify>(g_bytes_unref));
    webkit_web_view_load_uri(web_view, "sorvel://localhost/");
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* web_view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), web_view);
    if (argc == 3 && std::strcmp(argv[1], "--content-rules") == 0) {
        gchar* rules = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(argv[2], &rules, &length, nullptr))
            return 1;
        gchar* folder = g_build_filename(g_get_user_cache_dir(), "startup-reference-rules", nullptr);
        auto* pending = new Pending{WEBKIT_WEB_VIEW(web_view), webkit_user_content_filter_store_new(folder),
                                    g_bytes_new_take(rules, length)};
        g_free(folder);
        webkit_user_content_filter_store_load(pending->store, "rules", nullptr, &on_loaded, pending);
    } else if (argc == 3 && std::strcmp(argv[1], "--connecting-page") == 0) {
        if (!open_on_connecting_page(WEBKIT_WEB_VIEW(web_view), argv[2]))
            return 1;
    } else {
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), REFERENCE_ADDRESS);
    }

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
