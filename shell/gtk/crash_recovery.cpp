// Recovery from a page process that stopped, or stopped responding.
//
// When the engine's web process dies the web view is left blank. A bar above
// it says so in Arabic and offers a reload; the first crash also reloads by
// itself. A page that brings its process down again within a minute of the
// last crash would otherwise crash in a loop, so then the bar waits for the
// student's click. The bar goes away as soon as a page is shown again.
//
// A page whose process stops responding is never reloaded by itself: once
// it has not responded for a while (shell/common/unresponsive_page.hpp), the
// same bar asks whether to wait or to reload, and goes when the engine says
// the process responds again. A reload then ends the process first: a
// process that does not respond would never carry out the engine's reload.
//
// Map: web-process-terminated and load-changed reach this file through the
// web view's tracker (navigation.cpp) as crash_recovery_follow;
// notify::is-web-process-responsive, the bar's buttons and the watch's check
// (shell/common/unresponsive_watch.hpp) are connected here.

#include "common/arabic_texts.hpp"
#include "common/crash_recovery.hpp"
#include "common/unresponsive_watch.hpp"
#include "window_features.hpp"

#include <algorithm>
#include <chrono>
#include <string>

namespace shell::gtk {
namespace {

constexpr const char* recovery_key = "sorvel-crash-recovery";

gboolean on_check(gpointer data) noexcept;

struct CrashRecovery final : RepeatingCheck {
    CrashRecovery(WebKitWebView* view, Bar recovery_bar) : web_view(view), bar(recovery_bar) {}
    CrashRecovery(const CrashRecovery&) = delete;
    CrashRecovery& operator=(const CrashRecovery&) = delete;

    // The watch's check, on the main loop in whole seconds.
    bool start(std::chrono::milliseconds interval) noexcept override {
        const auto seconds =
            std::max<std::chrono::seconds::rep>(1, std::chrono::duration_cast<std::chrono::seconds>(interval).count());
        check = g_timeout_add_seconds(static_cast<guint>(seconds), &on_check, this);
        return check != 0;
    }
    void stop() noexcept override {
        if (check != 0)
            g_source_remove(check);
        check = 0;
    }

    WebKitWebView* web_view = nullptr;
    Bar bar;
    GtkWidget* reload = nullptr;
    GtkWidget* wait = nullptr;   // shown only with the question about a page that does not respond
    CrashRecoveryRule rule;
    guint check = 0;
    bool ending_to_reload = false;   // the student's reload ends the process; it is no crash
    // The engine says when the process responds again: no silence rule.
    // Last, so that it stops its check first.
    UnresponsivePageWatch unresponsive{false, *this};
};

void act(CrashRecovery& recovery, UnresponsivePageRule::Step step) noexcept {
    if (step == UnresponsivePageRule::Step::ask) {
        try {
            const std::string text =
                std::string(texts::unresponsive_heading) + "\n" + std::string(texts::unresponsive_explanation);
            gtk_label_set_text(GTK_LABEL(recovery.bar.message), text.c_str());
        } catch (...) {
            // Out of memory for the whole text: the heading alone, a whole
            // literal and so ended by a NUL.
            gtk_label_set_text(GTK_LABEL(recovery.bar.message), texts::unresponsive_heading.data());
        }
        gtk_widget_show(recovery.wait);
        gtk_widget_show(recovery.bar.bar);
        gtk_widget_grab_focus(recovery.wait);   // the answer that loses nothing has the keyboard
    } else if (step == UnresponsivePageRule::Step::close_question) {
        gtk_widget_hide(recovery.bar.bar);
        gtk_widget_hide(recovery.wait);
    }
}

gboolean on_check(gpointer data) noexcept {
    auto& recovery = *static_cast<CrashRecovery*>(data);
    act(recovery, recovery.unresponsive.tick(UnresponsivePageRule::Clock::now()));
    // A watch that stopped has removed this source already.
    return recovery.check != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void on_responsive_changed(GObject*, GParamSpec*, gpointer data) noexcept {
    auto& recovery = *static_cast<CrashRecovery*>(data);
    if (webkit_web_view_get_is_web_process_responsive(recovery.web_view))
        act(recovery, recovery.unresponsive.responds_again());
    else
        act(recovery, recovery.unresponsive.not_responding(UnresponsivePageRule::Clock::now()));
}

void on_wait_clicked(GtkButton*, gpointer data) noexcept {
    auto& recovery = *static_cast<CrashRecovery*>(data);
    recovery.unresponsive.waited(UnresponsivePageRule::Clock::now());
    gtk_widget_hide(recovery.bar.bar);
    gtk_widget_hide(recovery.wait);
    gtk_widget_grab_focus(GTK_WIDGET(recovery.web_view));
}

void recover(CrashRecovery& recovery) noexcept {
    // Whatever was asked about the process has gone with it.
    act(recovery, recovery.unresponsive.responds_again());
    if (recovery.ending_to_reload) {
        recovery.ending_to_reload = false;
        webkit_web_view_reload(recovery.web_view);
        return;
    }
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
    gtk_widget_grab_focus(GTK_WIDGET(recovery.web_view));
    if (recovery.unresponsive.asking()) {
        // The process that does not respond ends, and the page loads again
        // in a new one once the engine says it has ended (recover).
        recovery.unresponsive.reloaded();
        gtk_widget_hide(recovery.bar.bar);
        gtk_widget_hide(recovery.wait);
        recovery.ending_to_reload = true;
        webkit_web_view_terminate_web_process(recovery.web_view);
        return;
    }
    webkit_web_view_reload(recovery.web_view);
}

}   // namespace

void crash_recovery_follow(WebKitWebView* web_view, const MainFrameDocument&, LoadStep step) noexcept {
    auto* recovery = static_cast<CrashRecovery*>(g_object_get_data(G_OBJECT(web_view), recovery_key));
    if (recovery == nullptr)
        return;
    if (step == LoadStep::page_process_ended) {
        recover(*recovery);
    } else if (step == LoadStep::committed) {
        recovery->ending_to_reload = false;   // the new page came, however the old process went
        if (!recovery->unresponsive.asking())
            gtk_widget_hide(recovery->bar.bar);
    }
}

void attach_crash_recovery(const WindowParts& parts) {
    auto* recovery = new CrashRecovery(parts.web_view, add_bar(parts, GTK_MESSAGE_WARNING));
    g_object_set_data_full(G_OBJECT(parts.web_view), recovery_key, recovery,
                           [](gpointer data) { delete static_cast<CrashRecovery*>(data); });
    recovery->wait = gtk_info_bar_add_button(GTK_INFO_BAR(recovery->bar.bar),
                                             std::string(texts::unresponsive_wait).c_str(), GTK_RESPONSE_REJECT);
    gtk_widget_hide(recovery->wait);
    g_signal_connect(recovery->wait, "clicked", G_CALLBACK(on_wait_clicked), recovery);
    recovery->reload = gtk_info_bar_add_button(GTK_INFO_BAR(recovery->bar.bar),
                                               std::string(texts::crash_reload).c_str(), GTK_RESPONSE_ACCEPT);
    g_signal_connect(recovery->reload, "clicked", G_CALLBACK(on_reload_clicked), recovery);
    g_signal_connect(parts.web_view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), recovery);
    lay_out_right_to_left(recovery->bar.bar);
}

}   // namespace shell::gtk
