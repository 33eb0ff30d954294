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
// while a question is open wait their turn; a new document, or the end of
// the page's process, ends the questions of the old one, refused.
//
// Requests of other kinds are answered without a question: a list of the
// media devices with their names once the site was allowed the camera or the
// microphone, the pointer lock (as a browser does: Escape releases it) for
// the window's own documents; the clipboard's contents, protected media
// modules and other sites' cookies never.

#include "arabic_texts.hpp"
#include "glib_ptr.hpp"
#include "kept_documents.hpp"
#include "permission_answers.hpp"
#include "window_features.hpp"

#include <deque>
#include <string>

namespace shell::gtk {
namespace {

struct Question {
    GObjectPtr<WebKitPermissionRequest> request;
    Capabilities asked;
};

struct Prompts {
    WebKitWebView* web_view = nullptr;
    KeepsAddress keeps;
    PermissionAnswers answers;
    std::string origin;             // of the document shown when the window keeps it, empty otherwise
    std::string host;               // the same document's host, as the student reads it
    std::deque<Question> waiting;   // the first one is on the bar
    GtkWidget* bar = nullptr;
    GtkWidget* message = nullptr;
};

// Notifications of the origins answered so far, for the page processes the
// engine starts from now on (after a crash, or for another site): a page
// reads its permission before it asks.
void share_notification_answers(const Prompts& prompts) {
    GList* allowed = nullptr;
    GList* denied = nullptr;
    prompts.answers.each_origin(Capability::notifications, true, [&](const std::string& origin) {
        allowed = g_list_prepend(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
    });
    prompts.answers.each_origin(Capability::notifications, false, [&](const std::string& origin) {
        denied = g_list_prepend(denied, webkit_security_origin_new_for_uri(origin.c_str()));
    });
    webkit_web_context_initialize_notification_permissions(webkit_web_view_get_context(prompts.web_view), allowed,
                                                           denied);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

std::string_view what_is_asked(Capabilities asked) {
    if (asked.has(Capability::camera) && asked.has(Capability::microphone))
        return texts::permission_camera_and_microphone;
    if (asked.has(Capability::camera))
        return texts::permission_camera;
    if (asked.has(Capability::microphone))
        return texts::permission_microphone;
    if (asked.has(Capability::screen))
        return texts::permission_screen;
    if (asked.has(Capability::notifications))
        return texts::permission_notifications;
    return texts::permission_location;
}

void show_first_question(Prompts& prompts) {
    if (prompts.waiting.empty()) {
        gtk_widget_hide(prompts.bar);
        return;
    }
    // The host in its own direction, so that its dots and port stay in place.
    const std::string host =
        std::string(texts::left_to_right_isolate) + prompts.host + std::string(texts::pop_directional_isolate);
    const std::string text = texts::fill(texts::fill(texts::permission_question, "{host}", host), "{what}",
                                         what_is_asked(prompts.waiting.front().asked));
    gtk_label_set_text(GTK_LABEL(prompts.message), text.c_str());
    gtk_widget_show(prompts.bar);
}

void settle(WebKitPermissionRequest* request, Verdict verdict) {
    if (verdict == Verdict::allow)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
}

// Answers every waiting question the student's answers now decide.
void settle_decided(Prompts& prompts) {
    std::erase_if(prompts.waiting, [&](const Question& question) {
        const Verdict verdict = prompts.answers.verdict(prompts.origin, question.asked);
        if (verdict == Verdict::ask)
            return false;
        settle(question.request.get(), verdict);
        return true;
    });
}

void on_answer(GtkInfoBar*, gint response, gpointer data) noexcept {
    auto& prompts = *static_cast<Prompts*>(data);
    if (prompts.waiting.empty())
        return;
    const Capabilities asked = prompts.waiting.front().asked;
    try {
        prompts.answers.remember(prompts.origin, asked, response == GTK_RESPONSE_ACCEPT);
    } catch (...) {
        // Out of memory: the answer holds for this request only, below.
    }
    Question question = std::move(prompts.waiting.front());
    prompts.waiting.pop_front();
    settle(question.request.get(), response == GTK_RESPONSE_ACCEPT ? Verdict::allow : Verdict::deny);
    if (asked.has(Capability::notifications))
        share_notification_answers(prompts);
    settle_decided(prompts);
    show_first_question(prompts);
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

// Requests that get no question of their own.
Verdict verdict_without_question(const Prompts& prompts, WebKitPermissionRequest* request) {
    if (prompts.origin.empty())
        return Verdict::deny;
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        const bool allowed_media = prompts.answers.answer(prompts.origin, Capability::camera) == true ||
                                   prompts.answers.answer(prompts.origin, Capability::microphone) == true;
        return allowed_media ? Verdict::allow : Verdict::deny;
    }
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
        return Verdict::allow;
    return Verdict::deny;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) noexcept {
    auto& prompts = *static_cast<Prompts*>(data);
    const Capabilities asked = asked_by(request);
    if (asked.empty()) {
        settle(request, verdict_without_question(prompts, request));
        return TRUE;
    }
    const Verdict verdict = prompts.answers.verdict(prompts.origin, asked);
    if (verdict != Verdict::ask) {
        settle(request, verdict);
        return TRUE;
    }
    try {
        prompts.waiting.push_back(
            Question{GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))), asked});
        if (prompts.waiting.size() == 1)
            show_first_question(prompts);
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
        if (asking && !prompts.origin.empty() && prompts.origin == asking.get()) {
            std::optional<bool> given = prompts.answers.answer(prompts.origin, *capability);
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

void refuse_waiting(Prompts& prompts) {
    for (Question& question : prompts.waiting)
        webkit_permission_request_deny(question.request.get());
    prompts.waiting.clear();
    show_first_question(prompts);
}

// A new document: its origin decides from now on, and what the old one
// asked is refused.
void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) noexcept {
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto& prompts = *static_cast<Prompts*>(data);
    try {
        const char* address = webkit_web_view_get_uri(web_view);
        std::optional<url::Url> kept = kept_web_address(prompts.keeps, address ? address : "");
        prompts.origin = kept ? web_origin(*kept) : std::string();
        prompts.host = kept ? kept->host() : std::string();
    } catch (...) {
        prompts.origin.clear();   // out of memory: nothing is asked until the next document
    }
    refuse_waiting(prompts);
}

// The document that asked is gone with its process.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) noexcept {
    refuse_waiting(*static_cast<Prompts*>(data));
}

}   // namespace

void attach_permission_prompts(const WindowParts& parts, KeepsAddress keeps) {
    auto* prompts = new Prompts{.web_view = parts.web_view, .keeps = std::move(keeps)};
    g_object_set_data_full(G_OBJECT(parts.web_view), "sorvel-permission-prompts", prompts,
                           [](gpointer data) { delete static_cast<Prompts*>(data); });

    prompts->bar = add_bar(parts, GTK_MESSAGE_QUESTION);
    prompts->message = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(prompts->message), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(prompts->bar))), prompts->message);
    gtk_widget_show(prompts->message);
    gtk_info_bar_add_button(GTK_INFO_BAR(prompts->bar), std::string(texts::permission_allow).c_str(),
                            GTK_RESPONSE_ACCEPT);
    gtk_info_bar_add_button(GTK_INFO_BAR(prompts->bar), std::string(texts::permission_deny).c_str(),
                            GTK_RESPONSE_REJECT);
    g_signal_connect(prompts->bar, "response", G_CALLBACK(on_answer), prompts);
    lay_out_right_to_left(prompts->bar);

    g_signal_connect(parts.web_view, "permission-request", G_CALLBACK(on_permission_request), prompts);
    g_signal_connect(parts.web_view, "query-permission-state", G_CALLBACK(on_query_permission_state), prompts);
    g_signal_connect(parts.web_view, "load-changed", G_CALLBACK(on_load_changed), prompts);
    g_signal_connect(parts.web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), prompts);
}

}   // namespace shell::gtk
