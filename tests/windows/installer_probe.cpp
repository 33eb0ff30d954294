// A Win32 test helper for the installer's tests, run in the same Wine session
// as the installer. It reads what the installer shows and leaves behind as a
// user's Windows would see it:
//
//   installer_probe dialogs          prints one JSON line per visible dialog
//                                    box (class #32770): its handle, title,
//                                    extended style and every control inside
//                                    it (handle, id, class, text, styles,
//                                    enabled, checked)
//   installer_probe click HANDLE     presses the button with this handle
//   installer_probe processes        prints one JSON line with the file names
//                                    of every running process
//   installer_probe shortcut PATH    prints one JSON line with what a .lnk
//                                    file points to: target, arguments,
//                                    working folder, icon and icon index
//   installer_probe hold PATH        opens the file as a program that reads
//                                    it would (others may read it, but not
//                                    write, rename or delete it), prints
//                                    "held" and keeps it open until ended
//   installer_probe run LINE         starts LINE as the process's whole
//                                    command line, unquoted, as a script
//                                    would (`/D=` and `_?=` take a folder
//                                    with spaces only so), waits for it and
//                                    prints its exit status
//   installer_probe run-limited LINE the same with the filtered token that
//                                    Windows links to an administrator's
//                                    (TokenLinkedToken): an administrator's
//                                    run without administrator rights

#include "handles.hpp"
#include "json_text.hpp"
#include "text.hpp"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;
using shell::win32::to_utf16;
using shell::win32::to_utf8;

std::string json_string(const std::wstring& wide) {
    return sorvel::test::json_string(to_utf8(wide));
}

// A message to another process's window, which gives up on a window that
// does not answer within a second, as a busy installer's may not.
LRESULT ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 1000, &answer) == 0)
        return 0;
    return static_cast<LRESULT>(answer);
}

std::wstring window_text(HWND window) {
    // WM_GETTEXT rather than GetWindowText, which does not read the text of
    // another process's controls.
    const auto length = ask(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::string handle_number(HWND window) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(window));
}

std::string describe_control(HWND control) {
    const auto style = static_cast<unsigned long>(GetWindowLongPtrW(control, GWL_STYLE));
    const auto ex_style = static_cast<unsigned long>(GetWindowLongPtrW(control, GWL_EXSTYLE));
    std::string checked = "null";
    if (class_of(control) == L"Button")
        checked = ask(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "true" : "false";
    return "{\"handle\": " + handle_number(control) + ", \"id\": " + std::to_string(GetDlgCtrlID(control)) +
           ", \"class\": " + json_string(class_of(control)) + ", \"text\": " + json_string(window_text(control)) +
           ", \"style\": " + std::to_string(style) + ", \"ex_style\": " + std::to_string(ex_style) +
           ", \"visible\": " + (IsWindowVisible(control) ? "true" : "false") +
           ", \"enabled\": " + (IsWindowEnabled(control) ? "true" : "false") + ", \"checked\": " + checked + "}";
}

BOOL CALLBACK collect(HWND window, LPARAM into) {
    reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
    return TRUE;
}

int list_dialogs() {
    std::vector<HWND> top_level;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&top_level));
    for (HWND window : top_level) {
        if (!IsWindowVisible(window) || class_of(window) != L"#32770")
            continue;
        std::vector<HWND> children;
        EnumChildWindows(window, collect, reinterpret_cast<LPARAM>(&children));
        std::string controls;
        for (HWND child : children)
            controls += (controls.empty() ? "" : ", ") + describe_control(child);
        const auto ex_style = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE));
        std::printf("{\"handle\": %s, \"title\": %s, \"ex_style\": %lu, \"controls\": [%s]}\n",
                    handle_number(window).c_str(), json_string(window_text(window)).c_str(), ex_style,
                    controls.c_str());
    }
    return 0;
}

int click(const char* handle) {
    const auto control = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(handle, nullptr, 10)));
    if (!IsWindow(control))
        return 1;
    // Posted, so that a click which opens a modal loop does not hold us.
    return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
}

int list_processes() {
    shell::win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        (void)snapshot.release();
        return 1;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::string names;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        names += (names.empty() ? "" : ", ") + json_string(entry.szExeFile);
    std::printf("[%s]\n", names.c_str());
    return 0;
}

int read_shortcut(const char* path) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    int status = 1;
    {
        ComPtr<IShellLinkW> link;
        ComPtr<IPersistFile> file;
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))) &&
            SUCCEEDED(link.As(&file)) && SUCCEEDED(file->Load(to_utf16(path).c_str(), STGM_READ))) {
            wchar_t target[MAX_PATH] = {}, arguments[1024] = {}, folder[MAX_PATH] = {}, icon[MAX_PATH] = {};
            int icon_index = -1;
            link->GetPath(target, MAX_PATH, nullptr, 0);
            link->GetArguments(arguments, 1024);
            link->GetWorkingDirectory(folder, MAX_PATH);
            link->GetIconLocation(icon, MAX_PATH, &icon_index);
            std::printf("{\"target\": %s, \"arguments\": %s, \"folder\": %s, \"icon\": %s, \"icon_index\": %d}\n",
                        json_string(target).c_str(), json_string(arguments).c_str(), json_string(folder).c_str(),
                        json_string(icon).c_str(), icon_index);
            status = 0;
        }
    }
    CoUninitialize();
    return status;
}

int hold(const char* path) {
    shell::win32::UniqueHandle file(CreateFileW(to_utf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        (void)file.release();
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        Sleep(1000);
}

// With `token` null, as this process runs.
int run_command_line(const char* line, HANDLE token) {
    std::wstring command = to_utf16(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const BOOL ran = token ? CreateProcessAsUserW(token, nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                                  nullptr, &startup, &started)
                           : CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                            &startup, &started);
    if (!ran)
        return 1;
    shell::win32::UniqueHandle process(started.hProcess);
    shell::win32::UniqueHandle thread(started.hThread);
    DWORD status = 0;
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.get(), &status))
        return 1;
    std::printf("%lu\n", static_cast<unsigned long>(status));
    return 0;
}

int run_limited(const char* line) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return 1;
    shell::win32::UniqueHandle own(raw);
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (!GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof linked, &size))
        return 1;
    shell::win32::UniqueHandle limited(linked.LinkedToken);
    return run_command_line(line, limited.get());
}

}   // namespace

int main(int argc, char** argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "dialogs" && argc == 2)
        return list_dialogs();
    if (command == "click" && argc == 3)
        return click(argv[2]);
    if (command == "processes" && argc == 2)
        return list_processes();
    if (command == "shortcut" && argc == 3)
        return read_shortcut(argv[2]);
    if (command == "hold" && argc == 3)
        return hold(argv[2]);
    if (command == "run" && argc == 3)
        return run_command_line(argv[2], nullptr);
    if (command == "run-limited" && argc == 3)
        return run_limited(argv[2]);
    std::fprintf(stderr,
                 "usage: installer_probe dialogs | click HANDLE | processes | shortcut PATH | hold PATH | run LINE | "
                 "run-limited LINE\n");
    return 2;
}
