// Spelling in text fields, Arabic and English, switched on when the student
// first puts the caret in one.
//
// Switching it on makes the engine load its dictionaries at once, on this
// thread, through its spelling library: several megabytes of Arabic word
// lists to read and index, which held the window's first page back by about
// 300 ms when done at start, and stayed in memory for a student who never
// types. Nothing is underlined before the caret is in a field anyway, so the
// dictionaries wait for that moment. The engine checks a word once it is
// ended (a space, a full stop); the field's caret is known as it takes the
// focus, so the dictionaries are in before the student's first word ends,
// and a word typed at once is still checked.
//
// The moment is read off the engine's editor state, which its page process
// sends on every change of the selection: pasting is possible exactly when
// the selection, a caret included, is in editable content. Nothing runs in
// the page for it. A script watching the focus would need a script world of
// its own in every frame (half a megabyte of the page process's memory) to
// stay out of the page's sight.

#include "window_features.hpp"

namespace shell::gtk {
namespace {

// The engine leaves out a language whose dictionary is not installed.
void switch_spelling_on(WebKitWebContext* web_context) noexcept {
    const char* const spelling_languages[] = {"ar", "en_US", nullptr};
    webkit_web_context_set_spell_checking_languages(web_context, spelling_languages);
    webkit_web_context_set_spell_checking_enabled(web_context, TRUE);
}

void on_editor_state_changed(WebKitEditorState* editor_state, gpointer web_view) noexcept {
    if (!webkit_editor_state_is_paste_available(editor_state))
        return;
    // Once on, it stays on for the run: the rest of the selection's changes
    // are not this file's business.
    g_signal_handlers_disconnect_by_func(editor_state, reinterpret_cast<gpointer>(on_editor_state_changed), web_view);
    WebKitWebContext* web_context = webkit_web_view_get_context(WEBKIT_WEB_VIEW(web_view));
    if (!webkit_web_context_get_spell_checking_enabled(web_context))
        switch_spelling_on(web_context);
}

}   // namespace

void attach_spelling(WebKitWebView* web_view) {
    g_signal_connect_object(webkit_web_view_get_editor_state(web_view), "changed", G_CALLBACK(on_editor_state_changed),
                            web_view, G_CONNECT_DEFAULT);
}

}   // namespace shell::gtk
