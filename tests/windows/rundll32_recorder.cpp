// Stands in for the system's rundll32.exe in the hand-off test, so that the
// test sees exactly what the program starts, before Wine's own launcher
// (whose fixed buffers cannot carry an address of more than about 1,000
// characters) has a say. It appends the arguments it was given, split as
// Windows splits a command line and without its own name, as one JSON array
// line to the file named by SORVEL_HAND_OFF_LOG.

#include "json_text.hpp"
#include "text.hpp"

#include <windows.h>

#include <shellapi.h>

#include <string>

int main() {
    wchar_t log_path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"SORVEL_HAND_OFF_LOG", log_path, MAX_PATH) == 0)
        return 2;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr)
        return 3;
    std::string line = "[";
    for (int i = 1; i < count; ++i)
        line += (i > 1 ? ", " : "") + sorvel::test::json_string(shell::win32::to_utf8(arguments[i]));
    line += "]\n";
    LocalFree(arguments);

    // One appending write per launch, so that launches side by side never
    // mix their lines.
    HANDLE log = CreateFileW(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return 4;
    DWORD written = 0;
    const BOOL ok = WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
    return ok && written == line.size() ? 0 : 5;
}
