// Recovery from a page process that stopped.
//
// When the engine's web process dies the web view is left blank. A bar above
// it says so in Arabic and offers a reload; the first crash also reloads by
// itself. A page that brings its process down again within a minute of the
// last crash would otherwise crash in a loop, so then the bar waits for the
// student's click. The bar goes away as soon as a page is shown again.

#include "arabic_texts.hpp"
#include "crash_recovery.hpp"
#include "window_features.hpp"

#include <string>

namespace shell::gtk {
namespace {

struct CrashRecovery {
    WebKitWebView* web_view = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* message = nullptr;
    GtkWidget* reload = nullptr;
    CrashRecoveryRule rule;
};

void on_web_process_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason, gpointer data) noexcept {
    auto& recovery = *static_cast<CrashRecovery*>(data);
    const bool crashed_lately = !recovery.rule.reload_by_itself(CrashRecoveryRule::Clock::now());

    const std::string_view text = crashed_lately ? texts::crash_notice : texts::crash_reloading;
    gtk_label_set_text(GTK_LABEL(recovery.message), std::string(text).c_str());
    gtk_widget_show(recovery.bar);
    if (crashed_lately)
        gtk_widget_grab_focus(recovery.reload);   // the key board reaches the button at once
    else
        webkit_web_view_reload(web_view);
}

void on_reload_clicked(GtkButton*, gpointer data) noexcept {
    auto& recovery = *static_cast<CrashRecovery*>(data);
    webkit_web_view_reload(recovery.web_view);
    gtk_widget_grab_focus(GTK_WIDGET(recovery.web_view));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
    if (event == WEBKIT_LOAD_COMMITTED)
        gtk_widget_hide(static_cast<CrashRecovery*>(data)->bar);
}

}   // namespace

void attach_crash_recovery(const WindowParts& parts) {
    auto* recovery = new CrashRecovery{.web_view = parts.web_view};
    g_object_set_data_full(G_OBJECT(parts.web_view), "sorvel-crash-recovery", recovery,
                           [](gpointer data) { delete static_cast<CrashRecovery*>(data); });

    recovery->bar = add_bar(parts, GTK_MESSAGE_WARNING);
    recovery->message = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(recovery->message), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(recovery->bar))), recovery->message);
    gtk_widget_show(recovery->message);
    recovery->reload = gtk_info_bar_add_button(GTK_INFO_BAR(recovery->bar), std::string(texts::crash_reload).c_str(),
                                               GTK_RESPONSE_ACCEPT);
    g_signal_connect(recovery->reload, "clicked", G_CALLBACK(on_reload_clicked), recovery);
    lay_out_right_to_left(recovery->bar);

    g_signal_connect(parts.web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), recovery);
    g_signal_connect(parts.web_view, "load-changed", G_CALLBACK(on_load_changed), recovery);
}

}   // namespace shell::gtk
