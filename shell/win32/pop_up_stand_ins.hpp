#pragma once
// A pop-up opened without an address (`w = window.open(); w.location = url`)
// gets a web view of its own that is never shown: marked handled without a
// window, the engine would give the opener a stand-in object in which
// nothing ever loads, so the address set later would go nowhere. Each
// navigation of that hidden web view is cancelled before it sends anything,
// and its address goes to the window's own web view, through the road of an
// address, as any pop-up's does. One stand-in at a time: a new one closes the
// one before, and the owner closes the last.

#include "webview2.hpp"

#include <functional>
#include <memory>
#include <string>

namespace shell::win32 {

class PopUpStandIns {
  public:
    // `load_in_place` takes each address the opener sends the stand-in to.
    using LoadInPlace = std::function<void(const std::wstring& address)>;
    explicit PopUpStandIns(LoadInPlace load_in_place);
    PopUpStandIns(const PopUpStandIns&) = delete;
    PopUpStandIns& operator=(const PopUpStandIns&) = delete;
    ~PopUpStandIns();

    // Answers `args` (already marked handled) with a new hidden web view of
    // `environment` in `parent`, once the engine has made it; meanwhile the
    // request is deferred. A stand-in that cannot be made leaves the
    // request handled without a window.
    void answer(ICoreWebView2Environment* environment, HWND parent,
                ICoreWebView2NewWindowRequestedEventArgs* args) noexcept;
    // Closes the stand-in, and gives up on one still being made.
    void close() noexcept;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}   // namespace shell::win32
