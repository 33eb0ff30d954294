// Addresses the window cannot show (mailto:, tel:, an application's own
// scheme) go to the desktop's application for their scheme, but only after
// the student said yes to a question naming the application and the address.

#include "common/arabic_texts.hpp"
#include "glib_ptr.hpp"
#include "common/hand_off_limit.hpp"
#include "web_context.hpp"
#include "window_features.hpp"

#include <gio/gio.h>

#include <memory>

namespace shell::gtk {
namespace {

struct Offer {
    GObjectPtr<GAppInfo> application;
    std::string address;
};

// One question at a time in each window: a page that follows many such links
// in a row gets one question, and the links it follows meanwhile are dropped
// here. The window forgets its question when it goes, answered or not.
constexpr const char* question_kind = "sorvel-open-elsewhere-question";

std::string text(std::string_view part) {
    return std::string(part);
}

void on_launched(GObject* application, GAsyncResult* result, gpointer) noexcept {
    GErrorOwner error;
    // Fire and forget: an application that fails to start has nobody to tell.
    g_app_info_launch_uris_finish(G_APP_INFO(application), result, error.out());
}

void on_answer(GtkDialog* dialog, gint response, gpointer data) noexcept {
    const Offer& offer = *static_cast<Offer*>(data);
    // The application named in the question is the one started, and only on
    // a yes; a hand-off beyond the limit is dropped like any other.
    if (response == GTK_RESPONSE_ACCEPT && may_hand_off()) {
        GList uris{const_cast<char*>(offer.address.c_str()), nullptr, nullptr};
        g_app_info_launch_uris_async(offer.application.get(), &uris, desktop_launch_context().get(), nullptr,
                                     &on_launched, nullptr);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}   // namespace

void offer_to_open_elsewhere(GtkWidget* over, const std::string& address) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(over);
    if (open_dialog(toplevel, question_kind) != nullptr)
        return;
    GCharPtr scheme(g_uri_parse_scheme(address.c_str()));
    if (!scheme)
        return;
    // Without an application for the scheme the page simply stays.
    GObjectPtr<GAppInfo> application(g_app_info_get_default_for_uri_scheme(scheme.get()));
    if (!application)
        return;

    const std::string question = text(texts::open_elsewhere_question_start) + text(texts::first_strong_isolate) +
                                 g_app_info_get_display_name(application.get()) + text(texts::pop_directional_isolate) +
                                 text(texts::open_elsewhere_question_end);
    const std::string shown_address =
        text(texts::left_to_right_isolate) + address + text(texts::pop_directional_isolate);

    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                               static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", shown_address.c_str());
    set_window_title(GTK_WINDOW(dialog), question);
    gtk_dialog_add_button(GTK_DIALOG(dialog), text(texts::open_elsewhere_no).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), text(texts::open_elsewhere_yes).c_str(), GTK_RESPONSE_ACCEPT);
    // A stray Enter must not start anything: the default answer is no.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    lay_out_right_to_left(dialog);

    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_answer), new Offer{std::move(application), address},
        [](gpointer data, GClosure*) { delete static_cast<Offer*>(data); }, G_CONNECT_DEFAULT);
    note_open_dialog(toplevel, question_kind, dialog);
    gtk_widget_show_all(dialog);
}

}   // namespace shell::gtk
