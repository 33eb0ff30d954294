// Test helper for the runtime-missing dialog, run in the same Wine session as
// the program: waits for a MessageBox dialog with the given title, prints
// what it shows as JSON, and presses its OK button.
//
//     dialog_probe.exe TITLE
//
// {"title": ..., "text": ..., "icon": "error"|"other"|"none", "buttons": [ids]}

#include "text.hpp"
#include "win32.hpp"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int text_id = 0xFFFF;   // the Static that holds a MessageBox's text
constexpr int icon_id = 0x440;    // the Static that holds its icon

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::wstring window_text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring class_name(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The colour pixels of an icon at 32 x 32, to compare icons across processes.
std::vector<unsigned char> icon_pixels(HICON icon) {
    std::vector<unsigned char> pixels(32 * 32 * 4);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {.biSize = sizeof(BITMAPINFOHEADER),
                      .biWidth = 32,
                      .biHeight = -32,
                      .biPlanes = 1,
                      .biBitCount = 32,
                      .biCompression = BI_RGB};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size());
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

}   // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        std::fprintf(stderr, "usage: dialog_probe.exe TITLE\n");
        return 2;
    }
    HWND dialog = nullptr;
    for (int waited = 0; dialog == nullptr && waited < 600; ++waited) {   // up to a minute
        dialog = FindWindowW(L"#32770", argv[1]);
        if (dialog == nullptr)
            Sleep(100);
    }
    if (dialog == nullptr) {
        std::fprintf(stderr, "no dialog\n");
        return 1;
    }

    std::string text;
    std::string icon = "none";
    std::string buttons;
    HWND ok = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        const std::wstring kind = class_name(child);
        if (kind == L"Static" && id == text_id)
            text = shell::win32::to_utf8(window_text(child));
        if (kind == L"Static" && id == icon_id) {
            auto shown = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            if (shown != nullptr) {
                HICON error = LoadIconW(nullptr, IDI_ERROR);
                icon = icon_pixels(shown) == icon_pixels(error) ? "error" : "other";
            }
        }
        if (kind == L"Button") {
            buttons += (buttons.empty() ? "" : ",") + std::to_string(id);
            if (id == IDOK)
                ok = child;
        }
    }
    std::printf("{\"title\": %s, \"text\": %s, \"icon\": \"%s\", \"buttons\": [%s]}\n",
                json_string(shell::win32::to_utf8(window_text(dialog))).c_str(), json_string(text).c_str(),
                icon.c_str(), buttons.c_str());
    std::fflush(stdout);
    if (ok != nullptr)
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    return 0;
}
