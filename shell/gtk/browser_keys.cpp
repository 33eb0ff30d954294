// The keys a browser has, and the mouse's back and forward buttons.
//
//   F5, Ctrl+R                  reload
//   Ctrl+F5, Ctrl+Shift+R       reload without the cache
//   Alt+Left / Alt+Right        back / forward (also the Back and Forward keys)
//   mouse buttons 8 / 9         back / forward
//   Ctrl+= Ctrl++ / Ctrl+-      zoom in / out (the keypad's + and - too)
//   Ctrl+0                      zoom back to 100 %
//   Ctrl+wheel                  zoom in / out
//   Ctrl+P                      print
//   Ctrl+F                      find in the page
//
// Who goes first: the page sees the zoom, print and find keys before the
// window does, and a page that handles one (calls preventDefault(), as an
// editor does with its own Ctrl+F or Ctrl+P) keeps it; the engine hands back
// every key the page left alone and the window acts then. The reload keys,
// back and forward (keys and buttons) and Ctrl+wheel are the window's alone:
// they are the way out of a page that hangs or misbehaves, and a page that no
// longer answers would never hand them back. (The engine also takes
// Alt+arrows for scrolling, so a page would never see them come back.)
//
// Letter keys are read from the key's place on the keyboard when the active
// layout gives no Latin letter, so Ctrl+R still reloads with an Arabic layout.
// The zoom is the web view's and lasts for the run: it is kept across pages
// and saved nowhere.
//
// Map of the signals: the window's key-press-event (the keys), the web
// view's button-press-event (the mouse's buttons) and scroll-event
// (Ctrl+wheel); each ends in perform(), or in zoom() for the wheel.

#include "window_features.hpp"

#include <gdk/gdkkeysyms.h>

#include <array>
#include <cmath>

namespace shell::gtk {
namespace {

enum class Action { none, reload, reload_bypassing_cache, back, forward, zoom_in, zoom_out, zoom_reset, print, find };

bool page_goes_first(Action action) noexcept {
    switch (action) {
    case Action::zoom_in:
    case Action::zoom_out:
    case Action::zoom_reset:
    case Action::print:
    case Action::find: return true;
    default: return false;
    }
}

// The key's letter on the first layout, when the active one has no Latin
// letter there.
guint latin_keyval(const GdkEventKey* event) noexcept {
    guint keyval = gdk_keyval_to_lower(event->keyval);
    if (keyval < 0x80)
        return keyval;
    guint first_layout_keyval = 0;
    if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()),
                                            event->hardware_keycode, static_cast<GdkModifierType>(event->state), 0,
                                            &first_layout_keyval, nullptr, nullptr, nullptr))
        return gdk_keyval_to_lower(first_layout_keyval);
    return keyval;
}

Action action_for(const GdkEventKey* event) noexcept {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool ctrl = modifiers == GDK_CONTROL_MASK;
    const bool ctrl_shift = modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    const bool alt = modifiers == GDK_MOD1_MASK;
    switch (event->keyval) {
    case GDK_KEY_F5: return modifiers == 0 ? Action::reload : ctrl ? Action::reload_bypassing_cache : Action::none;
    case GDK_KEY_Back: return modifiers == 0 ? Action::back : Action::none;
    case GDK_KEY_Forward: return modifiers == 0 ? Action::forward : Action::none;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return alt ? Action::back : Action::none;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return alt ? Action::forward : Action::none;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add: return ctrl || ctrl_shift ? Action::zoom_in : Action::none;
    case GDK_KEY_KP_Subtract: return ctrl ? Action::zoom_out : Action::none;
    case GDK_KEY_KP_0: return ctrl ? Action::zoom_reset : Action::none;
    default: break;
    }
    if (!ctrl && !ctrl_shift)
        return Action::none;
    switch (latin_keyval(event)) {
    case GDK_KEY_r: return ctrl ? Action::reload : Action::reload_bypassing_cache;
    case GDK_KEY_equal: return Action::zoom_in;
    case GDK_KEY_minus: return ctrl ? Action::zoom_out : Action::none;
    case GDK_KEY_0: return ctrl ? Action::zoom_reset : Action::none;
    case GDK_KEY_p: return ctrl ? Action::print : Action::none;
    case GDK_KEY_f: return ctrl ? Action::find : Action::none;
    default: return Action::none;
    }
}

// The zoom steps a browser offers.
constexpr std::array zoom_levels{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

void zoom(WebKitWebView* web_view, int direction) noexcept {
    const double current = webkit_web_view_get_zoom_level(web_view);
    double next = current;
    if (direction > 0) {
        for (double level : zoom_levels)
            if (level > current + 0.001) {
                next = level;
                break;
            }
    } else {
        for (auto level = zoom_levels.rbegin(); level != zoom_levels.rend(); ++level)
            if (*level < current - 0.001) {
                next = *level;
                break;
            }
    }
    webkit_web_view_set_zoom_level(web_view, next);
}

void perform(const WindowParts& parts, Action action) noexcept {
    WebKitWebView* web_view = parts.web_view;
    switch (action) {
    case Action::reload:
        if (!retry_if_unreachable(web_view))
            webkit_web_view_reload(web_view);
        break;
    case Action::reload_bypassing_cache:
        if (!retry_if_unreachable(web_view))
            webkit_web_view_reload_bypass_cache(web_view);
        break;
    case Action::back: webkit_web_view_go_back(web_view); break;
    case Action::forward: webkit_web_view_go_forward(web_view); break;
    case Action::zoom_in: zoom(web_view, +1); break;
    case Action::zoom_out: zoom(web_view, -1); break;
    case Action::zoom_reset: webkit_web_view_set_zoom_level(web_view, 1.0); break;
    case Action::print: print_page(parts.window, web_view, nullptr); break;
    case Action::find: open_find_bar(web_view); break;
    case Action::none: break;
    }
}

struct Keys {
    WindowParts parts;
    // The key event last handed to the page; when the engine hands the same
    // event back, the page has left it alone.
    guint32 offered_time = 0;
    guint16 offered_keycode = 0;
    bool offered = false;
    double wheel_steps = 0;   // smooth scrolling adds up to whole steps
};

gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer data) noexcept {
    auto& keys = *static_cast<Keys*>(data);
    const Action action = action_for(event);
    if (action == Action::none)
        return GDK_EVENT_PROPAGATE;
    const bool page_has_keyboard = gtk_window_get_focus(GTK_WINDOW(window)) == GTK_WIDGET(keys.parts.web_view);
    if (page_goes_first(action) && page_has_keyboard) {
        const bool handed_back =
            keys.offered && keys.offered_time == event->time && keys.offered_keycode == event->hardware_keycode;
        keys.offered = !handed_back;
        if (!handed_back) {
            keys.offered_time = event->time;
            keys.offered_keycode = event->hardware_keycode;
            return GDK_EVENT_PROPAGATE;   // to the web view, and so to the page
        }
    }
    perform(keys.parts, action);
    return GDK_EVENT_STOP;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) noexcept {
    auto& keys = *static_cast<Keys*>(data);
    if (event->type != GDK_BUTTON_PRESS)
        return GDK_EVENT_PROPAGATE;
    if (event->button == 8) {
        perform(keys.parts, Action::back);
        return GDK_EVENT_STOP;
    }
    if (event->button == 9) {
        perform(keys.parts, Action::forward);
        return GDK_EVENT_STOP;
    }
    return GDK_EVENT_PROPAGATE;
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) noexcept {
    auto& keys = *static_cast<Keys*>(data);
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK)
        return GDK_EVENT_PROPAGATE;
    switch (event->direction) {
    case GDK_SCROLL_UP: zoom(keys.parts.web_view, +1); break;
    case GDK_SCROLL_DOWN: zoom(keys.parts.web_view, -1); break;
    case GDK_SCROLL_SMOOTH:
        keys.wheel_steps += event->delta_y;
        while (std::abs(keys.wheel_steps) >= 1) {
            const int direction = keys.wheel_steps < 0 ? +1 : -1;
            zoom(keys.parts.web_view, direction);
            keys.wheel_steps += direction;
        }
        break;
    default: break;
    }
    return GDK_EVENT_STOP;
}

}   // namespace

void attach_browser_keys(const WindowParts& parts) {
    auto* keys = new Keys{.parts = parts};
    // Kept by the window, which outlives the web view inside it.
    g_object_set_data_full(G_OBJECT(parts.window), "sorvel-browser-keys", keys,
                           [](gpointer data) { delete static_cast<Keys*>(data); });
    // Before the window's own handling, which would hand the key to the page.
    g_signal_connect(parts.window, "key-press-event", G_CALLBACK(on_key_press), keys);
    g_signal_connect(parts.web_view, "button-press-event", G_CALLBACK(on_button_press), keys);
    g_signal_connect(parts.web_view, "scroll-event", G_CALLBACK(on_scroll), keys);
}

}   // namespace shell::gtk
