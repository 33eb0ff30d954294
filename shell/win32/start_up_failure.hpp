#pragma once
// The dialog of a web engine that is installed but could not start: in
// Arabic, right to left, what could not start and what the student can do,
// chosen by the engine's answer (start_up_rule.hpp). A missing engine has
// its own dialog (runtime_missing.hpp).

#include "win32.hpp"

#include "shell/result.hpp"
#include "common/start_up_rule.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace shell::win32 {

// The engine's answer, as the start-up rule knows it: the codes
// CreateCoreWebView2EnvironmentWithOptions and CreateCoreWebView2Controller
// are documented to give, and EngineFailed for every other.
StartUpFailure start_up_failure_of(HRESULT result) noexcept;

// Shows a message box, modal to `owner`, and returns once it is dismissed.
using FailureDialog = std::function<void(HWND owner, const std::wstring& title, const std::wstring& text, UINT style)>;

// The dialog every start-up failure shows: MessageBoxW, unless a test
// program put a recorder of its own in its place.
FailureDialog& start_up_failure_dialog();

// Shows the dialog for `failure`, modal to `owner`. The one place its own
// failures (no memory for the text) are dropped: the report on standard
// error still follows.
void show_start_up_failure(HWND owner, StartUpFailure failure) noexcept;

// How the program ends once a web view that went with its browser process
// could not be made again, after its dialog: the start-up failure's end
// (status 101 and the report), unless a test program put a recorder of its
// own in its place.
using FailureEnd = std::function<void(std::string_view product_name, const Error& error)>;
FailureEnd& start_up_failure_end();

}   // namespace shell::win32
