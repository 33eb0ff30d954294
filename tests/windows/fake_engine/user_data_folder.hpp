#pragma once
// The fake engine's hold on a user data folder, seen alike by every process
// on the machine, as a browser process's own lock on its folder is.
//
// CreateCoreWebView2EnvironmentWithOptions (webview2-idl.md): app processes
// that make environments on one user data folder share one browser
// process, and creation fails with HRESULT_FROM_WIN32(ERROR_INVALID_STATE)
// when the options differ from those of the WebViews running in it. The
// holder writes its options into a file in the folder, which goes when the
// holder lets go or its process ends (killed too). A holder whose browser
// process is ending keeps the folder, marked so, until its
// BrowserProcessExited (icorewebview2environment5.md: raised "after all
// resources have been released (including the user data folder)"); the
// pages do not say what joining such a folder answers, so the fake takes
// the stricter reading: the same ERROR_INVALID_STATE.

#include "handles.hpp"

#include <string>

namespace fake_engine {

class UserDataFolder {
  public:
    // Holds `folder` for a browser process made with `options`, or joins
    // the browser process that holds it already. S_OK, or
    // HRESULT_FROM_WIN32(ERROR_INVALID_STATE) when the holder's options
    // differ, its access is exclusive, or it is ending.
    HRESULT join(const std::wstring& folder, const std::wstring& options, bool exclusive);
    // This holder's browser process is ending: joins are refused until release.
    void mark_ending();
    void release();
    bool holds() const { return file_ != nullptr; }
    bool ending() const { return ending_; }

  private:
    void write();
    shell::win32::UniqueHandle file_;
    std::wstring folder_;
    std::wstring options_;
    bool exclusive_ = false;
    bool ending_ = false;
};

}   // namespace fake_engine
