#include "default_handler.hpp"

#include "command_line.hpp"
#include "failure.hpp"
#include "handles.hpp"
#include "text.hpp"

#include "common/hand_off_limit.hpp"

#include <string>

namespace shell::win32 {
namespace {

// rundll32 from the system folder, never from the folders a bare name is
// searched in (the program's own and the current one come first).
Result<std::wstring> system_rundll32() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return last_failure("the system folder could not be looked up");
    return std::wstring(folder, length) + L"\\rundll32.exe";
}

}   // namespace

Status launch_default_handler(std::string_view address) {
    auto program = system_rundll32();
    if (!program)
        return std::move(program).error();
    // Exactly two arguments; the handler takes the address as one argument,
    // whatever it holds.
    std::wstring line = command_line({L"rundll32", L"url.dll,FileProtocolHandler", to_utf16(address)});
    STARTUPINFOW startup{.cb = sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.value().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started))
        return last_failure("the default handler could not be started");
    // Not waited for: both handles go at once.
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    return {};
}

HandlerLaunch& default_handler_launch() {
    static HandlerLaunch launch = launch_default_handler;
    return launch;
}

Status hand_to_default_handler(std::string_view address) {
    if (address.find('\0') != std::string_view::npos)
        return Error{"the address holds a NUL character"};
    // Past the program's limit nothing starts and nobody is told: no student
    // clicks that many links in so short a time; a page does.
    if (!may_hand_off())
        return Error{"too many addresses handed out in a short time"};
    const HandlerLaunch& launch = default_handler_launch();
    return launch ? launch(address) : Error{"no way to start the default handler"};
}

}   // namespace shell::win32
