// The file chooser a page's file input opens, titled in Arabic: the
// engine's own is the same toolkit dialog under a title its Arabic catalog
// lacks ("Select File"). Its buttons and places are the toolkit's, in the
// toolkit's Arabic.
//
// Map: the web view's run-file-chooser (choose_files) opens the dialog; its
// response (on_response) answers the engine's request.

#include "common/arabic_texts.hpp"
#include "glib_ptr.hpp"
#include "window_features.hpp"

#include <string>
#include <vector>

namespace shell::gtk {
namespace {

void on_response(GtkNativeDialog* dialog, gint response, gpointer request_data) noexcept {
    auto owned_dialog = adopt(GTK_FILE_CHOOSER_NATIVE(dialog));   // the dialog ends with its answer
    auto* request = WEBKIT_FILE_CHOOSER_REQUEST(request_data);
    if (response != GTK_RESPONSE_ACCEPT) {
        webkit_file_chooser_request_cancel(request);
        return;
    }
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<const gchar*> files;
    try {
        for (GSList* name = names; name != nullptr; name = name->next)
            files.push_back(static_cast<const gchar*>(name->data));
        files.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, files.data());
    } catch (...) {
        webkit_file_chooser_request_cancel(request);   // out of memory: as if the student cancelled
    }
    g_slist_free_full(names, g_free);
}

gboolean choose_files(WebKitWebView* web_view, WebKitFileChooserRequest* request, gpointer) noexcept {
    const bool several = webkit_file_chooser_request_get_select_multiple(request);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
    const std::string title(several ? texts::choose_files : texts::choose_one_file);
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), several);
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), filter);
    if (const gchar* const* chosen = webkit_file_chooser_request_get_selected_files(request); chosen && chosen[0])
        gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), chosen[0]);
    // The request lives until the dialog answers it.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_response), g_object_ref(request),
        [](gpointer request_data, GClosure*) { g_object_unref(request_data); }, G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return TRUE;   // the engine opens none of its own
}

}   // namespace

void attach_arabic_file_chooser(WebKitWebView* web_view) {
    g_signal_connect(web_view, "run-file-chooser", G_CALLBACK(choose_files), nullptr);
}

}   // namespace shell::gtk
