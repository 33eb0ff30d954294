// On Windows the run is this test program started again with
// --hold-download <path>, and ended with TerminateProcess.

#include "killed_run.hpp"

#include "common/download_files.hpp"

#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <string>

namespace {

constexpr wchar_t hold_argument[] = L"--hold-download";

std::wstring quoted(const std::wstring& argument) {
    // Enough for the paths of these tests: no quote and no trailing backslash.
    return L"\"" + argument + L"\"";
}

}   // namespace

// Starts this program again, where act_as_killed_run_when_asked takes over, and reads the reserved
// path from the child's standard output. An empty line, the child's sign of a failed reservation,
// gives nullopt, as does a failed start.
std::optional<std::filesystem::path> reserve_in_killed_run(const std::filesystem::path& wanted) {
    wchar_t program[MAX_PATH];
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0)
        return std::nullopt;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0))
        return std::nullopt;
    // Both ends were created inheritable, but the child needs only the write end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring command = quoted(program) + L" " + hold_argument + L" " + quoted(wanted.native());
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into the command line, hence the mutable buffer.
    const bool started =
        CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    // While the parent held this copy, a child that died before its newline would leave ReadFile
    // waiting forever.
    CloseHandle(write_end);
    std::string line;
    if (started) {
        char next = 0;
        DWORD got = 0;
        while (ReadFile(read_end, &next, 1, &got, nullptr) && got == 1 && next != '\n')
            line += next;
        TerminateProcess(child.hProcess, 9);
        // TerminateProcess returns before the process is gone; the wait makes sure its file
        // handles are closed when the caller looks.
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    CloseHandle(read_end);
    if (line.empty())
        return std::nullopt;
    // The child sends UTF-8, and char8_t makes the path decode it as that, not by the active code
    // page.
    return std::filesystem::path(std::u8string(line.begin(), line.end()));
}

void act_as_killed_run_when_asked(int, char**) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // Program, argument and path make three; with any other command line the caller carries on as
    // usual.
    if (arguments == nullptr || count != 3 || std::wcscmp(arguments[1], hold_argument) != 0) {
        LocalFree(arguments);
        return;
    }
    const std::filesystem::path wanted(arguments[2]);
    LocalFree(arguments);
    shell::Result<shell::DownloadFiles> files = shell::reserve_download_files(wanted);
    std::string line;
    if (files) {
        const std::u8string path = files.value().final_path.u8string();
        line.assign(path.begin(), path.end());
    }
    // Sent after a failed reservation too: the newline alone ends the parent's read, since this
    // process never exits by itself.
    line += "\n";
    // Straight to the pipe: the C runtime's text mode would add a "\r".
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    for (;;)
        Sleep(INFINITE);   // the files stay held until the process is ended
}
