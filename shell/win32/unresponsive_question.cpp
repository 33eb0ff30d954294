#include "unresponsive_question.hpp"

#include "task_dialog.hpp"
#include "text.hpp"

#include "common/arabic_texts.hpp"

#include <memory>
#include <string>

namespace shell::win32 {
namespace {

constexpr int wait_button = 1000;
constexpr int reload_button = 1001;

// The dialog while it is up, shared with the closer handed out, which may be
// kept after the dialog has gone.
struct OpenDialog {
    HWND dialog = nullptr;
    bool closed = false;
};

struct Shown {
    std::shared_ptr<OpenDialog> open;
    const std::function<void(CloseQuestion)>* opened;
};

HRESULT CALLBACK dialog_event(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) noexcept {
    auto* shown = reinterpret_cast<Shown*>(data);
    if (notification == TDN_CREATED) {
        shown->open->dialog = dialog;
        try {
            std::shared_ptr<OpenDialog> open = shown->open;
            (*shown->opened)([open] {
                open->closed = true;
                // Pressing "wait" ends the dialog; `closed` tells it apart.
                if (open->dialog != nullptr)
                    PostMessageW(open->dialog, TDM_CLICK_BUTTON, wait_button, 0);
            });
        } catch (...) {
            // Out of memory for the closer: the question stays until answered.
        }
    } else if (notification == TDN_DESTROYED) {
        shown->open->dialog = nullptr;
    }
    return S_OK;
}

}   // namespace

UnresponsiveAnswer ask_whether_to_wait(HWND owner, const std::function<void(CloseQuestion)>& opened) noexcept {
    const TaskDialogIndirectFunction show = task_dialog();
    if (show == nullptr)
        return UnresponsiveAnswer::wait;
    try {
        const std::wstring title = window_title(owner);
        const std::wstring heading = to_utf16(texts::unresponsive_heading);
        const std::wstring explanation = to_utf16(texts::unresponsive_explanation);
        const std::wstring wait = to_utf16(texts::unresponsive_wait);
        const std::wstring reload = to_utf16(texts::unresponsive_reload);
        const TASKDIALOG_BUTTON buttons[] = {{wait_button, wait.c_str()}, {reload_button, reload.c_str()}};
        Shown shown{std::make_shared<OpenDialog>(), &opened};
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = owner;
        // Right to left, as the portal reads; Escape and the close box mean
        // "wait", which loses nothing.
        config.dwFlags = TDF_RTL_LAYOUT | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_ALLOW_DIALOG_CANCELLATION;
        config.pszWindowTitle = title.c_str();
        config.pszMainIcon = TD_WARNING_ICON;
        config.pszMainInstruction = heading.c_str();
        config.pszContent = explanation.c_str();
        config.cButtons = static_cast<UINT>(std::size(buttons));
        config.pButtons = buttons;
        config.nDefaultButton = wait_button;
        config.pfCallback = &dialog_event;
        config.lpCallbackData = reinterpret_cast<LONG_PTR>(&shown);
        int pressed = 0;
        const HRESULT result = show(&config, &pressed, nullptr, nullptr);
        if (shown.open->closed)
            return UnresponsiveAnswer::closed;
        // A dialog that could not be shown leaves the page as it is.
        if (FAILED(result))
            return UnresponsiveAnswer::wait;
        return pressed == reload_button ? UnresponsiveAnswer::reload : UnresponsiveAnswer::wait;
    } catch (...) {
        return UnresponsiveAnswer::wait;   // out of memory for the texts: nothing is asked, nothing lost
    }
}

UnresponsiveQuestion& unresponsive_question() {
    static UnresponsiveQuestion question = &ask_whether_to_wait;
    return question;
}

}   // namespace shell::win32
