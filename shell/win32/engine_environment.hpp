#pragma once
// Where the web engine's environment comes from. The program's is the
// WebView2 loader's; a test puts an engine of its own in its place, so that
// the rest of the backend runs unchanged against it.

#include "webview2.hpp"

#include <functional>
#include <string>

namespace shell::win32 {

// Starts creating an environment whose profile lives in `user_data_folder`,
// made with `options`. A failure to start is the returned HRESULT;
// otherwise `completed` is called later, on this thread, from its message
// loop. The thread must be in a single-threaded COM apartment.
using EnvironmentFactory =
    std::function<HRESULT(const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed)>;

// The installed WebView2 runtime, reached through WebView2Loader.dll from
// the program's own folder. Without the loader it answers
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND); without a runtime the loader
// answers HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
EnvironmentFactory loader_environment_factory();

// The factory new applications use: the loader's, unless a test program
// replaced it before building its application.
EnvironmentFactory& environment_factory();

}   // namespace shell::win32
