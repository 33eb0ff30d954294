#include "engine_settings.hpp"

#include "engine_failure.hpp"

#include <string>

namespace shell::win32 {
namespace {

// The settings the web view runs with, each set before the first navigation.
// Developer tools would let a student inspect and change the portal's pages
// and storage; host objects and web messages are ways for a page to reach
// the program, which exposes nothing to pages. The student keeps what a
// browser offers: context menus, the status bar, script dialogs, zoom and
// the engine's own keys (reload, find, print, zoom). The engine's error page
// stays on: it is what a page whose process failed shows, with a reload
// button, once the window stops reloading by itself.
struct Setting {
    const char* name;
    HRESULT (STDMETHODCALLTYPE ICoreWebView2Settings::*put)(BOOL);
    BOOL value;
};
constexpr Setting settings[] = {
    {"AreDevToolsEnabled", &ICoreWebView2Settings::put_AreDevToolsEnabled, FALSE},
    {"AreHostObjectsAllowed", &ICoreWebView2Settings::put_AreHostObjectsAllowed, FALSE},
    {"IsWebMessageEnabled", &ICoreWebView2Settings::put_IsWebMessageEnabled, FALSE},
    {"AreDefaultContextMenusEnabled", &ICoreWebView2Settings::put_AreDefaultContextMenusEnabled, TRUE},
    {"IsStatusBarEnabled", &ICoreWebView2Settings::put_IsStatusBarEnabled, TRUE},
    {"AreDefaultScriptDialogsEnabled", &ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled, TRUE},
    {"IsZoomControlEnabled", &ICoreWebView2Settings::put_IsZoomControlEnabled, TRUE},
    {"IsBuiltInErrorPageEnabled", &ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled, TRUE},
};

}   // namespace

Status apply_engine_settings(ICoreWebView2* web_view) {
    ComPtr<ICoreWebView2Settings> current;
    if (HRESULT got = web_view->get_Settings(&current); FAILED(got) || !current)
        return engine_failure("the web view's settings could not be reached", FAILED(got) ? got : E_POINTER);
    for (const Setting& setting : settings) {
        if (HRESULT put = (current.Get()->*setting.put)(setting.value); FAILED(put))
            return engine_failure(std::string("the web view's setting ") + setting.name + " could not be set", put);
    }
    // The engine's keys came with a later version of the settings; a runtime
    // without it has them on anyway.
    auto with_keys = query<ICoreWebView2Settings3>(current.Get(), IID_ICoreWebView2Settings3);
    if (!with_keys)
        return engine_failure("the web view's setting AreBrowserAcceleratorKeysEnabled could not be set",
                              E_NOINTERFACE);
    if (HRESULT put = with_keys->put_AreBrowserAcceleratorKeysEnabled(TRUE); FAILED(put))
        return engine_failure("the web view's setting AreBrowserAcceleratorKeysEnabled could not be set", put);
    return {};
}

}   // namespace shell::win32
