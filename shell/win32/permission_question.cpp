#include "permission_question.hpp"

#include "task_dialog.hpp"
#include "text.hpp"

#include "common/arabic_texts.hpp"
#include "common/permission_wording.hpp"

namespace shell::win32 {
namespace {

constexpr int allow_button = 1001;
constexpr int deny_button = 1002;

}   // namespace

PermissionQuestion& permission_question() {
    static PermissionQuestion question = ask_in_task_dialog;
    return question;
}

std::optional<bool> ask_in_task_dialog(HWND owner, const std::string& host, Capabilities asked) noexcept {
    try {
        if (owner != nullptr && !IsWindow(owner))
            return std::nullopt;   // the window is gone: nobody to ask
        const std::wstring title = window_title(owner);
        const std::wstring question = to_utf16(permission_question_text(host, asked));
        const std::wstring allow = to_utf16(texts::permission_allow);
        const std::wstring deny = to_utf16(texts::permission_deny);
        if (TaskDialogIndirectFunction show = task_dialog()) {
            const TASKDIALOG_BUTTON buttons[] = {{allow_button, allow.c_str()}, {deny_button, deny.c_str()}};
            TASKDIALOGCONFIG config{};
            config.cbSize = sizeof config;
            config.hwndParent = owner;
            // Escape and the close box answer as "deny" does. Deny is also
            // the default button: Enter meant for the page must not open
            // the camera, while a refusal now lasts only until the next run.
            config.dwFlags = TDF_RTL_LAYOUT | TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
            config.pszWindowTitle = title.c_str();
            config.pszContent = question.c_str();
            config.cButtons = static_cast<UINT>(std::size(buttons));
            config.pButtons = buttons;
            config.nDefaultButton = deny_button;
            int pressed = 0;
            if (SUCCEEDED(show(&config, &pressed, nullptr, nullptr)))
                return pressed == allow_button;
            // A dialog that could not be shown: the message box below.
        }
        // Yes and No in the system's language, the question in Arabic.
        const int pressed = MessageBoxW(owner, question.c_str(), title.c_str(),
                                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_RTLREADING | MB_RIGHT);
        if (pressed == 0)
            return std::nullopt;   // no box could be shown either
        return pressed == IDYES;
    } catch (...) {
        return std::nullopt;   // out of memory for the texts: not asked
    }
}

}   // namespace shell::win32
