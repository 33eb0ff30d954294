// Spelling in text fields, Arabic and English, switched on when the student
// first puts the caret in one.
//
// Switching it on makes the engine load its dictionaries at once, on this
// thread, through its spelling library: several megabytes of Arabic word
// lists to read and index, which held the window's first page back by about
// 300 ms when done at start, and stayed in memory for a student who never
// types. Nothing is underlined before the caret is in a field anyway, so the
// dictionaries wait for that moment. The engine checks a word once it is
// ended (a space, a full stop); the field tells of its caret as it takes the
// focus, so the dictionaries are in before the student's first word ends,
// and a word typed at once is still checked.
//
// A script of the shell's own, in a script world of its own, tells the first
// time an editable element of any frame gains the focus. Neither the script
// nor its message handler is visible to the page's own scripts: a page can
// still not call into the program.

#include "glib_ptr.hpp"
#include "window_features.hpp"

#include <string>

namespace shell::gtk {
namespace {

constexpr char spelling_world[] = "sorvel-spelling";
constexpr char caret_message[] = "sorvelCaretInField";
constexpr char spelling_on_key[] = "sorvel-spelling-on";

// Sends the message once per document, at the first focus of a field that
// takes typed text: a text-like input, a text area or editable content.
constexpr char caret_script[] = R"((function () {
  var typed = /^(text|search|email|url|tel|)$/;
  function takesText(element) {
    if (!element) return false;
    if (element.isContentEditable) return true;
    var name = element.localName;
    return name === 'textarea' || (name === 'input' && typed.test(element.type));
  }
  function onFocus(event) {
    if (!takesText(event.target)) return;
    removeEventListener('focusin', onFocus, true);
    window.webkit.messageHandlers.sorvelCaretInField.postMessage('');
  }
  addEventListener('focusin', onFocus, true);
})();)";

// The engine leaves out a language whose dictionary is not installed.
void switch_spelling_on(WebKitWebContext* web_context) noexcept {
    if (g_object_get_data(G_OBJECT(web_context), spelling_on_key) != nullptr)
        return;
    g_object_set_data(G_OBJECT(web_context), spelling_on_key, GINT_TO_POINTER(TRUE));
    const char* const spelling_languages[] = {"ar", "en_US", nullptr};
    webkit_web_context_set_spell_checking_languages(web_context, spelling_languages);
    webkit_web_context_set_spell_checking_enabled(web_context, TRUE);
}

// The message's value is not read: its arrival is the whole message.
void on_caret_in_field(WebKitUserContentManager*, gpointer, gpointer web_view) noexcept {
    switch_spelling_on(webkit_web_view_get_context(WEBKIT_WEB_VIEW(web_view)));
}

}   // namespace

void attach_spelling(WebKitWebView* web_view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_view);
    // Without its handler the script's message has nowhere to go, and the
    // window goes without spelling rather than paying for it at start.
    if (!webkit_user_content_manager_register_script_message_handler_in_world(manager, caret_message, spelling_world))
        return;
    g_signal_connect_object(manager, (std::string("script-message-received::") + caret_message).c_str(),
                            G_CALLBACK(on_caret_in_field), web_view, G_CONNECT_DEFAULT);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(caret_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, spelling_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}   // namespace shell::gtk
