// Linked into a build of the program for the window tests: the fake engine
// takes the WebView2 loader's place, since no runtime can run here, so the
// program starts, shows its window and ends as it does with a runtime.
//
// SORVEL_FAKE_ENGINE_FAILURE, read by this test build only, makes every
// environment fail with the HRESULT it gives in hex (0x80004005), as an
// installed runtime that cannot start does. SORVEL_FAKE_ENGINE_RECORD names
// a file the calls the program made on its engine are written to, a line
// each, when the program ends normally.

#include "fake_engine/fake_engine.hpp"
#include "text.hpp"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

HRESULT failure_asked_for() {
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(L"SORVEL_FAKE_ENGINE_FAILURE", value, 32);
    if (length == 0 || length >= 32)
        return S_OK;
    return static_cast<HRESULT>(std::wcstoul(value, nullptr, 16));
}

fake_engine::Engine& engine() {
    static fake_engine::Engine engine;   // made on first use, on the main thread
    static const bool failing = [] {
        engine.environment_result = failure_asked_for();
        // Each address at once, so that a test sees the web view at work
        // before it ends the program.
        engine.navigated = [](const std::wstring& address) {
            const char* path = std::getenv("SORVEL_FAKE_ENGINE_RECORD");
            if (path == nullptr)
                return;
            if (std::FILE* out = std::fopen(path, "a")) {
                std::fprintf(out, "Navigate %s\n", shell::win32::to_utf8(address).c_str());
                std::fclose(out);
            }
        };
        return true;
    }();
    (void)failing;
    return engine;
}
// Kept apart from the engine, which is gone by the time the record is written.
std::string options_read;

void write_record() {
    const char* path = std::getenv("SORVEL_FAKE_ENGINE_RECORD");
    if (path == nullptr)
        return;
    if (std::FILE* out = std::fopen(path, "w")) {
        for (const std::string& call : fake_engine::calls())
            std::fprintf(out, "%s\n", call.c_str());
        // The options its browser process is shared by, as the engine last
        // read them, on one line.
        if (!options_read.empty())
            std::fprintf(out, "options %s\n", options_read.c_str());
        std::fclose(out);
    }
}

const bool engine_replaced = [] {
    // The log first, so that it is still there when the record is written
    // at exit.
    fake_engine::calls();
    std::atexit(write_record);
    shell::win32::environment_factory() = [](const std::wstring& folder, ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) {
        const HRESULT started = engine().factory()(folder, options, completed);
        options_read = shell::win32::to_utf8(engine().options_compared);
        for (char& c : options_read)
            c = c == '\n' ? ';' : c;
        return started;
    };
    return true;
}();

}   // namespace
