// Linked into a build of the program for the window tests: the fake engine
// takes the WebView2 loader's place, since no runtime can run here, so the
// program starts, shows its window and ends as it does with a runtime.

#include "fake_engine/fake_engine.hpp"

namespace {

const bool engine_replaced = [] {
    shell::win32::environment_factory() = [](const std::wstring& folder, ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) {
        static fake_engine::Engine engine;   // made on first use, on the main thread
        return engine.factory()(folder, options, completed);
    };
    return true;
}();

}   // namespace
