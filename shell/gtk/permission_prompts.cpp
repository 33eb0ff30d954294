// Requests for the camera, the microphone, the screen, notifications and the
// location.
//
// The engine's requests do not say which frame asks. What makes them safe to
// put to the student is the engine's own rule for embedded documents: a frame
// of another origin can only ask for the camera, the microphone, the screen
// or the location when the page that embeds it delegated that capability to
// it by name (the frame's `allow` attribute), and never asks for
// notifications. So a request stands for the document the window shows, and
// it is put to the student only while that document is of an address the
// window keeps as its own; it is then named by that document's origin.
// Anything else is denied without a word.
//
// The question is a bar above the page, in Arabic, naming the site and what
// it asks for, with allow and deny. Answers hold for the rest of the run, per
// origin and capability, and are never written anywhere. Requests that come
// while a question is open wait their turn (common/permission_queue.hpp); a
// new document, or the end of the page's process, ends the questions of the
// old one, refused.
//
// Requests of other kinds are answered without a question: a list of the
// media devices with their names once the site was allowed the camera or the
// microphone, the pointer lock (as a browser does: Escape releases it) for
// the window's own documents; the clipboard's contents, protected media
// modules and other sites' cookies never.
//
// Notifications of a site allowed to show them are shown by the engine on
// the desktop; a click on one brings the window forward, as a student who
// clicks a notice of the portal expects, which the engine does not do.
//
// Map of the signals: permission-request, query-permission-state and
// show-notification are connected here, as are the bar's answers;
// load-changed and web-process-terminated reach this file through the web
// view's tracker (navigation.cpp) as permission_prompts_follow.

#include "common/arabic_texts.hpp"
#include "glib_ptr.hpp"
#include "common/kept_documents.hpp"
#include "common/permission_answers.hpp"
#include "common/permission_queue.hpp"
#include "common/permission_wording.hpp"
#include "window_features.hpp"

#include <optional>
#include <string>

namespace shell::gtk {
namespace {

using Request = GObjectPtr<WebKitPermissionRequest>;

constexpr const char* prompts_key = "sorvel-permission-prompts";

struct Prompts {
    WebKitWebView* web_view = nullptr;
    Bar bar;
    PermissionQueue<Request> queue;   // all of the document shown
    Capabilities on_bar;              // what the open question asks for
};

// The document the window shows, when the window keeps it as its own.
const url::Url* kept_document(const Prompts& prompts) noexcept {
    const MainFrameDocument* document = main_frame_document(prompts.web_view);
    return document && document->kept_document() ? &*document->kept_document() : nullptr;
}

// That document's origin, which its answers are remembered by; empty when
// the window does not keep it, which refuses every request.
std::string kept_origin(const Prompts& prompts) noexcept {
    try {
        const url::Url* kept = kept_document(prompts);
        return kept ? web_origin(*kept) : std::string();
    } catch (...) {
        return {};   // out of memory: nothing is asked
    }
}

// Notifications of the origins answered so far, for the page processes the
// engine starts from now on (after a crash, or for another site): a page
// reads its permission before it asks.
void share_notification_answers(const Prompts& prompts) {
    GList* allowed = nullptr;
    GList* denied = nullptr;
    prompts.queue.answers().each_origin(Capability::notifications, true, [&](const std::string& origin) {
        allowed = g_list_prepend(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
    });
    prompts.queue.answers().each_origin(Capability::notifications, false, [&](const std::string& origin) {
        denied = g_list_prepend(denied, webkit_security_origin_new_for_uri(origin.c_str()));
    });
    webkit_web_context_initialize_notification_permissions(webkit_web_view_get_context(prompts.web_view), allowed,
                                                           denied);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void settle(Request& request, bool allowed) noexcept {
    if (allowed)
        webkit_permission_request_allow(request.get());
    else
        webkit_permission_request_deny(request.get());
}

void settle_at_once(WebKitPermissionRequest* request, Verdict verdict) noexcept {
    if (verdict == Verdict::allow)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
}

void refuse_waiting(Prompts& prompts) noexcept {
    prompts.queue.refuse_all(&settle);
    gtk_widget_hide(prompts.bar.bar);
}

// The next question on the bar, unless one is there; the bar goes when
// nothing is asked.
void show_next_question(Prompts& prompts) noexcept {
    if (prompts.queue.asking())
        return;
    try {
        if (const auto question = prompts.queue.next_question()) {
            const std::string text = permission_question_text(question->host, question->asked);
            gtk_label_set_text(GTK_LABEL(prompts.bar.message), text.c_str());
            prompts.on_bar = question->asked;
            gtk_widget_show(prompts.bar.bar);
            return;
        }
    } catch (...) {
        // Out of memory for the question: nothing waiting can be asked.
        refuse_waiting(prompts);
        return;
    }
    gtk_widget_hide(prompts.bar.bar);
}

void on_answer(GtkInfoBar*, gint response, gpointer data) noexcept {
    auto& prompts = *static_cast<Prompts*>(data);
    if (!prompts.queue.asking())
        return;
    prompts.queue.answered(response == GTK_RESPONSE_ACCEPT, &settle);
    if (prompts.on_bar.has(Capability::notifications))
        share_notification_answers(prompts);
    show_next_question(prompts);
    gtk_widget_grab_focus(GTK_WIDGET(prompts.web_view));
}

// The capabilities a request of the five kinds asks for; none for any other.
Capabilities asked_by(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media))
            return Capability::screen;
        Capabilities asked;
        if (webkit_user_media_permission_is_for_video_device(media))
            asked = asked | Capability::camera;
        if (webkit_user_media_permission_is_for_audio_device(media))
            asked = asked | Capability::microphone;
        return asked;
    }
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return Capability::notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        return Capability::location;
    return {};
}

// What a request that gets no question of its own asks for.
UnaskedRequest unasked_request(WebKitPermissionRequest* request) noexcept {
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
        return UnaskedRequest::media_device_list;
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
        return UnaskedRequest::pointer_lock;
    return UnaskedRequest::other;   // the clipboard's contents, protected media modules, other sites' cookies
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) noexcept {
    auto& prompts = *static_cast<Prompts*>(data);
    try {
        const Capabilities asked = asked_by(request);
        const std::string origin = kept_origin(prompts);
        if (asked.empty()) {
            const bool allowed = allowed_without_question(prompts.queue.answers(), origin, unasked_request(request));
            settle_at_once(request, allowed ? Verdict::allow : Verdict::deny);
            return TRUE;
        }
        const url::Url* kept = kept_document(prompts);
        const std::optional<bool> now = prompts.queue.request(Request(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))),
                                                              origin, kept ? kept->host() : std::string(), asked);
        if (now)
            settle_at_once(request, *now ? Verdict::allow : Verdict::deny);
        else
            show_next_question(prompts);
    } catch (...) {
        // Out of memory while asking: the request is refused.
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

// What the Permissions API tells a page: its remembered answers, "ask" for
// the window's own document otherwise, and "denied" for every other origin.
gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) noexcept {
    const auto& prompts = *static_cast<Prompts*>(data);
    const std::string_view name = webkit_permission_state_query_get_name(query);
    const std::optional<Capability> capability = capability_named(name);
    if (!capability)
        return FALSE;   // a capability of the engine's own: its default answer stands

    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
    try {
        WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
        GCharPtr asking(origin ? webkit_security_origin_to_string(origin) : nullptr);
        const std::string kept = kept_origin(prompts);
        if (asking && !kept.empty() && kept == asking.get()) {
            std::optional<bool> given = prompts.queue.answers().answer(kept, *capability);
            state = !given   ? WEBKIT_PERMISSION_STATE_PROMPT
                    : *given ? WEBKIT_PERMISSION_STATE_GRANTED
                             : WEBKIT_PERMISSION_STATE_DENIED;
        }
    } catch (...) {
        // Out of memory while comparing: reported as denied.
    }
    webkit_permission_state_query_finish(query, state);
    return TRUE;
}

void on_notification_clicked(WebKitNotification*, gpointer window) noexcept {
    // No event of this program led here, so the current time stands in for
    // the click's own.
    gtk_window_present_with_time(GTK_WINDOW(window), GDK_CURRENT_TIME);
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer window) noexcept {
    // Tied to the window's life: a click after the window is gone does nothing.
    g_signal_connect_object(notification, "clicked", G_CALLBACK(on_notification_clicked), window, G_CONNECT_DEFAULT);
    return FALSE;   // the engine shows it
}

}   // namespace

// A new document: its origin decides from now on, and what the old one
// asked is refused. So is what a document asked that went with its process.
void permission_prompts_follow(WebKitWebView* web_view, const MainFrameDocument&, LoadStep step) noexcept {
    if (step != LoadStep::committed && step != LoadStep::page_process_ended)
        return;
    if (auto* prompts = static_cast<Prompts*>(g_object_get_data(G_OBJECT(web_view), prompts_key)))
        refuse_waiting(*prompts);
}

void attach_permission_prompts(const WindowParts& parts) {
    auto* prompts = new Prompts{.web_view = parts.web_view, .bar = add_bar(parts, GTK_MESSAGE_QUESTION)};
    g_object_set_data_full(G_OBJECT(parts.web_view), prompts_key, prompts,
                           [](gpointer data) { delete static_cast<Prompts*>(data); });

    gtk_info_bar_add_button(GTK_INFO_BAR(prompts->bar.bar), std::string(texts::permission_allow).c_str(),
                            GTK_RESPONSE_ACCEPT);
    gtk_info_bar_add_button(GTK_INFO_BAR(prompts->bar.bar), std::string(texts::permission_deny).c_str(),
                            GTK_RESPONSE_REJECT);
    g_signal_connect(prompts->bar.bar, "response", G_CALLBACK(on_answer), prompts);
    lay_out_right_to_left(prompts->bar.bar);

    g_signal_connect(parts.web_view, "permission-request", G_CALLBACK(on_permission_request), prompts);
    g_signal_connect(parts.web_view, "query-permission-state", G_CALLBACK(on_query_permission_state), prompts);
    g_signal_connect(parts.web_view, "show-notification", G_CALLBACK(on_show_notification), parts.window);
}

}   // namespace shell::gtk
