// The engine's context menu in Arabic. Its Arabic catalog names only a few
// of its items (reload, open link), so that the menu of a right-to-left
// Arabic window read "Back", "Copy", "Paste" whatever the language; each
// item the engine names in English is put back in its place under its
// Arabic name, doing what it did.
//
// Map: the web view's context-menu signal (relabel_menu) goes through the
// menu's items once, before the engine shows it.

#include "common/arabic_texts.hpp"
#include "window_features.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace shell::gtk {
namespace {

constexpr std::array<std::pair<WebKitContextMenuAction, std::string_view>, 27> arabic_labels{{
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, texts::menu_back},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, texts::menu_forward},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, texts::menu_stop},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, texts::menu_reload},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, texts::menu_copy},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, texts::menu_cut},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, texts::menu_paste},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, texts::menu_paste_as_plain_text},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, texts::menu_delete},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, texts::menu_select_all},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, texts::menu_open_link},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, texts::menu_copy_link},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, texts::menu_download_link},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, texts::menu_copy_image},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, texts::menu_copy_image_address},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, texts::menu_download_image},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, texts::menu_copy_video_address},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, texts::menu_copy_audio_address},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, texts::menu_download_video},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, texts::menu_download_audio},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, texts::menu_play},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, texts::menu_pause},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, texts::menu_full_screen},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, texts::menu_no_guesses},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, texts::menu_ignore_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, texts::menu_learn_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, texts::menu_insert_emoji},
}};

const std::string_view* arabic_label(WebKitContextMenuAction action) noexcept {
    for (const auto& [known, label] : arabic_labels)
        if (known == action)
            return &label;
    return nullptr;
}

// A checkable item (mute, loop, the media controls) keeps the engine's own
// label: a new item would lose its tick. Items with a submenu keep theirs.
bool may_relabel(WebKitContextMenuItem* item) noexcept {
    GAction* action = webkit_context_menu_item_get_gaction(item);
    return action != nullptr && g_action_get_state_type(action) == nullptr &&
           webkit_context_menu_item_get_submenu(item) == nullptr;
}

// The same action under `label`; greyed out where the engine's item was
// (Back on the first page, Paste with nothing to paste).
WebKitContextMenuItem* relabelled(WebKitContextMenuItem* item, WebKitContextMenuAction action,
                                  const std::string& label) noexcept {
    WebKitContextMenuItem* replacement =
        webkit_context_menu_item_new_from_stock_action_with_label(action, label.c_str());
    GAction* old_action = webkit_context_menu_item_get_gaction(item);
    GAction* new_action = webkit_context_menu_item_get_gaction(replacement);
    if (G_IS_SIMPLE_ACTION(new_action))
        g_simple_action_set_enabled(G_SIMPLE_ACTION(new_action), g_action_get_enabled(old_action));
    return replacement;
}

gboolean relabel_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) noexcept {
    const guint count = webkit_context_menu_get_n_items(menu);
    for (guint position = 0; position < count; ++position) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, position);
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        const std::string_view* label = arabic_label(action);
        if (label == nullptr || !may_relabel(item))
            continue;
        try {
            WebKitContextMenuItem* replacement = relabelled(item, action, std::string(*label));
            webkit_context_menu_remove(menu, item);   // the menu held the only reference
            webkit_context_menu_insert(menu, replacement, static_cast<gint>(position));   // takes the new one
        } catch (...) {
            // Out of memory for a label: the item keeps the engine's.
        }
    }
    return FALSE;   // the engine shows the menu
}

}   // namespace

void attach_arabic_context_menu(WebKitWebView* web_view) {
    g_signal_connect(web_view, "context-menu", G_CALLBACK(relabel_menu), nullptr);
}

}   // namespace shell::gtk
