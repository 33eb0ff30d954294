// User name and password requests (HTTP authentication).
//
// The engine asks for every resource of every frame, and says neither which
// frame asks nor why; its own dialog would let any embedded site put up a
// sign-in box over the portal under a realm of its choosing. So only the
// main frame's own load of an address the window keeps gets a dialog: the
// request must arrive while that load is on its way and come from its host
// and port. The dialog is Arabic, names the host asking (the realm is only
// quoted), and is modal on the window. Everything else is refused without a
// word. Requests of the desktop's proxy come from the student's own network
// settings, not from a page, and get the dialog too.
//
// Map: authenticate is connected here; which main-frame load is on its way
// is read from the web view's tracker (navigation.cpp) when a request
// comes.

#include "common/arabic_texts.hpp"
#include "glib_ptr.hpp"
#include "common/kept_documents.hpp"
#include "window_features.hpp"

#include <string>

namespace shell::gtk {
namespace {

struct Answer {
    GObjectPtr<WebKitAuthenticationRequest> request;
    GtkWidget* user = nullptr;
    GtkWidget* password = nullptr;
    bool answered = false;
};

bool from_the_main_load(WebKitWebView* web_view, WebKitAuthenticationRequest* request) {
    static const KeepsAddress keeps_nothing;
    const MainFrameDocument* document = main_frame_document(web_view);
    const char* host = webkit_authentication_request_get_host(request);
    const guint port = webkit_authentication_request_get_port(request);
    // A host or port no address can have asks for nothing of the window's
    // own; the desktop's proxy asks all the same.
    return may_ask_for_password(document ? document->keeps() : keeps_nothing,
                                document ? std::string_view(document->loading_address()) : std::string_view(),
                                host ? host : "", port <= 0xFFFF ? static_cast<std::uint16_t>(port) : 0,
                                webkit_authentication_request_is_for_proxy(request));
}

void on_response(GtkDialog* dialog, gint response, gpointer data) noexcept {
    auto& answer = *static_cast<Answer*>(data);
    answer.answered = true;
    if (response == GTK_RESPONSE_ACCEPT) {
        WebKitCredential* credential =
            webkit_credential_new(gtk_entry_get_text(GTK_ENTRY(answer.user)),
                                  gtk_entry_get_text(GTK_ENTRY(answer.password)), WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
        webkit_authentication_request_authenticate(answer.request.get(), credential);
        webkit_credential_free(credential);
    } else {
        webkit_authentication_request_cancel(answer.request.get());
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void add_row(GtkGrid* grid, int row, std::string_view label, GtkWidget* entry) {
    GtkWidget* caption = gtk_label_new(std::string(label).c_str());
    gtk_widget_set_halign(caption, GTK_ALIGN_START);
    gtk_grid_attach(grid, caption, 0, row, 1, 1);
    gtk_widget_set_hexpand(entry, TRUE);
    gtk_grid_attach(grid, entry, 1, row, 1, 1);
}

void show_dialog(GtkWindow* window, WebKitAuthenticationRequest* request) {
    auto* answer =
        new Answer{GObjectPtr<WebKitAuthenticationRequest>(WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)))};
    GtkWidget* dialog =
        gtk_dialog_new_with_buttons(std::string(texts::sign_in_title).c_str(), window,
                                    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                    std::string(texts::sign_in_cancel).c_str(), GTK_RESPONSE_CANCEL,
                                    std::string(texts::sign_in_accept).c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

    const char* host = webkit_authentication_request_get_host(request);
    // The host in its own direction, so that its dots and port stay in place.
    const std::string host_text =
        std::string(texts::left_to_right_isolate) + (host ? host : "") + std::string(texts::pop_directional_isolate);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    GtkWidget* question = gtk_label_new(texts::fill(texts::sign_in_question, "{host}", host_text).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(question), TRUE);
    gtk_grid_attach(GTK_GRID(grid), question, 0, 0, 2, 1);
    int row = 1;
    if (const char* realm = webkit_authentication_request_get_realm(request); realm != nullptr && *realm != '\0') {
        GtkWidget* quoted = gtk_label_new(texts::fill(texts::sign_in_realm, "{realm}", realm).c_str());
        gtk_label_set_line_wrap(GTK_LABEL(quoted), TRUE);
        gtk_grid_attach(GTK_GRID(grid), quoted, 0, row++, 2, 1);
    }
    answer->user = gtk_entry_new();
    answer->password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(answer->password), FALSE);
    gtk_entry_set_activates_default(GTK_ENTRY(answer->user), TRUE);
    gtk_entry_set_activates_default(GTK_ENTRY(answer->password), TRUE);
    add_row(GTK_GRID(grid), row++, texts::sign_in_user, answer->user);
    add_row(GTK_GRID(grid), row, texts::sign_in_password, answer->password);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);

    g_signal_connect(dialog, "response", G_CALLBACK(on_response), answer);
    // Gone without an answer (the window closed under it): the load is told no.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) noexcept {
            auto* left = static_cast<Answer*>(data);
            if (!left->answered)
                webkit_authentication_request_cancel(left->request.get());
        }),
        answer, [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, G_CONNECT_DEFAULT);
    lay_out_right_to_left(dialog);
    gtk_widget_show_all(dialog);
}

gboolean on_authenticate(WebKitWebView* web_view, WebKitAuthenticationRequest* request, gpointer window) noexcept {
    try {
        if (from_the_main_load(web_view, request)) {
            show_dialog(GTK_WINDOW(window), request);
            return TRUE;
        }
    } catch (...) {
        // Out of memory while building the dialog: refused like a stranger's request.
    }
    webkit_authentication_request_cancel(request);
    return TRUE;
}

}   // namespace

void attach_sign_in_prompts(const WindowParts& parts) {
    g_signal_connect(parts.web_view, "authenticate", G_CALLBACK(on_authenticate), parts.window);
}

}   // namespace shell::gtk
