// Recovery from a page process that stopped.
//
// When the engine's web process dies the web view is left blank. A bar above
// it says so in Arabic and offers a reload; the first crash also reloads by
// itself. A page that brings its process down again within a minute of the
// last crash would otherwise crash in a loop, so then the bar waits for the
// student's click. The bar goes away as soon as a page is shown again.
//
// Map: web-process-terminated and load-changed reach this file through the
// web view's tracker (current_document.cpp) as crash_recovery_follow; the
// bar's reload button is connected here.

#include "arabic_texts.hpp"
#include "crash_recovery.hpp"
#include "window_features.hpp"

#include <string>

namespace shell::gtk {
namespace {

constexpr const char* recovery_key = "sorvel-crash-recovery";

struct CrashRecovery {
    WebKitWebView* web_view = nullptr;
    Bar bar;
    GtkWidget* reload = nullptr;
    CrashRecoveryRule rule;
};

void recover(CrashRecovery& recovery) noexcept {
    const bool crashed_lately = !recovery.rule.reload_by_itself(CrashRecoveryRule::Clock::now());

    const std::string_view text = crashed_lately ? texts::crash_notice : texts::crash_reloading;
    gtk_label_set_text(GTK_LABEL(recovery.bar.message), std::string(text).c_str());
    gtk_widget_show(recovery.bar.bar);
    if (crashed_lately)
        gtk_widget_grab_focus(recovery.reload);   // the key board reaches the button at once
    else
        webkit_web_view_reload(recovery.web_view);
}

void on_reload_clicked(GtkButton*, gpointer data) noexcept {
    auto& recovery = *static_cast<CrashRecovery*>(data);
    webkit_web_view_reload(recovery.web_view);
    gtk_widget_grab_focus(GTK_WIDGET(recovery.web_view));
}

}   // namespace

void crash_recovery_follow(WebKitWebView* web_view, const CurrentDocument&, LoadStep step) noexcept {
    auto* recovery = static_cast<CrashRecovery*>(g_object_get_data(G_OBJECT(web_view), recovery_key));
    if (recovery == nullptr)
        return;
    if (step == LoadStep::page_process_ended)
        recover(*recovery);
    else if (step == LoadStep::committed)
        gtk_widget_hide(recovery->bar.bar);
}

void attach_crash_recovery(const WindowParts& parts) {
    auto* recovery = new CrashRecovery{.web_view = parts.web_view, .bar = add_bar(parts, GTK_MESSAGE_WARNING)};
    g_object_set_data_full(G_OBJECT(parts.web_view), recovery_key, recovery,
                           [](gpointer data) { delete static_cast<CrashRecovery*>(data); });
    recovery->reload = gtk_info_bar_add_button(GTK_INFO_BAR(recovery->bar.bar),
                                               std::string(texts::crash_reload).c_str(), GTK_RESPONSE_ACCEPT);
    g_signal_connect(recovery->reload, "clicked", G_CALLBACK(on_reload_clicked), recovery);
    lay_out_right_to_left(recovery->bar.bar);
}

}   // namespace shell::gtk
