// Printing through the toolkit's print dialog, modal on the main window.
//
// The engine's own dialog runs a loop of its own until it closes, and nothing
// else of the program runs meanwhile. Ours is shown like any other window and
// answers through a signal: the window's close request, the page and the
// run loop keep working while it is open. Only one is open at a time, so a
// page calling window.print() in a loop gets one dialog.

#include "glib_ptr.hpp"
#include "window_features.hpp"

#include <gtk/gtkunixprint.h>

namespace shell::gtk {
namespace {

constexpr const char* print_dialog_kind = "sorvel-print-dialog";

struct PrintJob {
    GObjectPtr<WebKitPrintOperation> operation;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) noexcept {
    auto& job = *static_cast<PrintJob*>(data);
    if (response == GTK_RESPONSE_OK) {
        auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
        auto settings = adopt(gtk_print_unix_dialog_get_settings(unix_dialog));
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog))
            gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
        webkit_print_operation_set_print_settings(job.operation.get(), settings.get());
        webkit_print_operation_set_page_setup(job.operation.get(), gtk_print_unix_dialog_get_page_setup(unix_dialog));
        webkit_print_operation_print(job.operation.get());
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_print_requested(WebKitWebView* web_view, WebKitPrintOperation* operation, gpointer window) noexcept {
    print_page(GTK_WINDOW(window), web_view, operation);
    return TRUE;   // our dialog instead of the engine's
}

}   // namespace

void print_page(GtkWindow* window, WebKitWebView* web_view, WebKitPrintOperation* operation) noexcept {
    if (GtkWidget* open = open_dialog(GTK_WIDGET(window), print_dialog_kind)) {
        gtk_window_present(GTK_WINDOW(open));
        return;
    }
    auto* job =
        new PrintJob{operation ? GObjectPtr<WebKitPrintOperation>(WEBKIT_PRINT_OPERATION(g_object_ref(operation)))
                               : adopt(webkit_print_operation_new(web_view))};
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, window);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(job->operation.get()))
        gtk_print_unix_dialog_set_settings(GTK_PRINT_UNIX_DIALOG(dialog), settings);
    if (GtkPageSetup* page_setup = webkit_print_operation_get_page_setup(job->operation.get()))
        gtk_print_unix_dialog_set_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), page_setup);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_response), job,
        [](gpointer data, GClosure*) { delete static_cast<PrintJob*>(data); }, G_CONNECT_DEFAULT);
    note_open_dialog(GTK_WIDGET(window), print_dialog_kind, dialog);
    gtk_widget_show(dialog);
}

void attach_print_dialog(const WindowParts& parts) {
    g_signal_connect_object(parts.web_view, "print", G_CALLBACK(on_print_requested), parts.window, G_CONNECT_DEFAULT);
}

}   // namespace shell::gtk
