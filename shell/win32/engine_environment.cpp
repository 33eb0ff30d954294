#include "engine_environment.hpp"

#include <utility>

namespace shell::win32 {
namespace {

using CreateEnvironmentCall = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                       ICoreWebView2EnvironmentOptions* options,
                                                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The loader from the program's folder, never from the folders a bare DLL
// name is searched in (the current one among them). Loaded at first use, not
// at start, so that a missing loader is a start-up failure with a report
// rather than Windows' own "DLL not found" box. It stays loaded for the
// process's life: the engine calls into it until then.
HRESULT load_create_call(CreateEnvironmentCall& call) noexcept {
    HMODULE loader = LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (loader == nullptr)
        return HRESULT_FROM_WIN32(GetLastError());
    call = reinterpret_cast<CreateEnvironmentCall>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    return call != nullptr ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

}   // namespace

EnvironmentFactory loader_environment_factory() {
    return [](const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) -> HRESULT {
        CreateEnvironmentCall create = nullptr;
        if (HRESULT loaded = load_create_call(create); FAILED(loaded))
            return loaded;
        // No browser folder: the installed runtime.
        return create(nullptr, user_data_folder.c_str(), options, completed);
    };
}

EnvironmentFactory& environment_factory() {
    static EnvironmentFactory factory = loader_environment_factory();
    return factory;
}

}   // namespace shell::win32
