// Linked into a build of the program for the window tests: the fake engine
// takes the WebView2 loader's place, since no runtime can run here, so the
// program starts, shows its window and ends as it does with a runtime.
//
// SORVEL_FAKE_ENGINE_FAILURE, read by this test build only, makes every
// environment fail with the HRESULT it gives in hex (0x80004005), as an
// installed runtime that cannot start does.

#include "fake_engine/fake_engine.hpp"

#include <cwchar>

namespace {

HRESULT failure_asked_for() {
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(L"SORVEL_FAKE_ENGINE_FAILURE", value, 32);
    if (length == 0 || length >= 32)
        return S_OK;
    return static_cast<HRESULT>(std::wcstoul(value, nullptr, 16));
}

const bool engine_replaced = [] {
    shell::win32::environment_factory() = [](const std::wstring& folder, ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) {
        static fake_engine::Engine engine;   // made on first use, on the main thread
        static const bool failing = [] {
            engine.environment_result = failure_asked_for();
            return true;
        }();
        (void)failing;
        return engine.factory()(folder, options, completed);
    };
    return true;
}();

}   // namespace
