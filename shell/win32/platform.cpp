// Desktop services outside the window: the default handler for addresses and
// the program's icon.

#include "shell/platform.hpp"

#include "command_line.hpp"
#include "failure.hpp"
#include "handles.hpp"
#include "icon.hpp"
#include "text.hpp"

#include <string>

namespace shell {
namespace {

// The icon group Windows itself looks up for an application's icon.
constexpr int application_icon_group = 32512;

// rundll32 from the system folder, never from the folders a bare name is
// searched in (the program's own and the current one come first).
Result<std::wstring> system_rundll32() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return win32::last_failure("the system folder could not be looked up");
    return std::wstring(folder, length) + L"\\rundll32.exe";
}

}   // namespace

Status open_in_default_handler(std::string_view address) {
    if (address.find('\0') != std::string_view::npos)
        return Error{"the address holds a NUL character"};
    auto program = system_rundll32();
    if (!program)
        return std::move(program).error();
    // Exactly two arguments; the handler takes the address as one argument,
    // whatever it holds.
    std::wstring line = win32::command_line({L"rundll32", L"url.dll,FileProtocolHandler", win32::to_utf16(address)});
    STARTUPINFOW startup{.cb = sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.value().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started))
        return win32::last_failure("the default handler could not be started");
    // Not waited for: both handles go at once.
    win32::UniqueHandle process(started.hProcess);
    win32::UniqueHandle thread(started.hThread);
    return {};
}

std::vector<Icon> load_default_window_icon(std::span<const std::string_view>) {
    // The resource compiler linked the same images into the executable's
    // icon group, which is where Windows programs take their icon from.
    if (auto icon = win32::load_icon_group(application_icon_group))
        return {std::move(*icon)};
    return {};
}

}   // namespace shell
