// Test helper for the runtime-missing dialog, run in the same Wine session as
// the program: waits for a MessageBox dialog with the given title, prints
// what it shows as JSON, and presses its OK button.
//
//     dialog_probe.exe TITLE
//
// {"title": ..., "text": ..., "icon": "error"|"warning"|"information"|"question"|"other"|"none",
//  "buttons": [ids]}

#include "json_text.hpp"
#include "text.hpp"
#include "win32.hpp"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sorvel::test::json_string;
constexpr int text_id = 0xFFFF;   // the Static that holds a MessageBox's text
constexpr int icon_id = 0x440;    // the Static that holds its icon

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

// The pixels of a `size` area of `source` at (x, y), as 32-bit BGRA.
std::vector<unsigned char> capture(HDC source, int x, int y, SIZE size) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size.cx * size.cy * 4));
    HDC dc = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader = {.biSize = sizeof(BITMAPINFOHEADER),
                      .biWidth = size.cx,
                      .biHeight = -size.cy,
                      .biPlanes = 1,
                      .biBitCount = 32,
                      .biCompression = BI_RGB};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, size.cx, size.cy, source, x, y, SRCCOPY);
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size());
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

// `icon` drawn over `background` as the dialog draws its own.
std::vector<unsigned char> drawn(HICON icon, SIZE size, COLORREF background) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all{0, 0, size.cx, size.cy};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    DrawIconEx(dc, 0, 0, icon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
    std::vector<unsigned char> pixels = capture(dc, 0, 0, size);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Which of the system's message icons the dialog shows, read from the screen
// (the icon handle belongs to the program's process): the nearest of the
// four, each drawn at the standard icon size over the control's background.
std::string message_icon(HWND control) {
    const SIZE size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    RECT area{};
    if (size.cx <= 0 || size.cy <= 0 || !GetWindowRect(control, &area))
        return "other";
    HDC screen = GetDC(nullptr);
    const std::vector<unsigned char> pixels = capture(screen, area.left, area.top, size);
    const COLORREF background = GetPixel(screen, area.left, area.top);
    ReleaseDC(nullptr, screen);
    std::string nearest = "other";
    std::size_t best = pixels.size() + 1;
    for (auto [name, id] : {std::pair{"error", IDI_ERROR}, std::pair{"warning", IDI_WARNING},
                            std::pair{"information", IDI_INFORMATION}, std::pair{"question", IDI_QUESTION}}) {
        auto icon = static_cast<HICON>(LoadImageW(nullptr, id, IMAGE_ICON, size.cx, size.cy, LR_SHARED));
        if (icon == nullptr)
            continue;
        const std::vector<unsigned char> candidate = drawn(icon, size, background);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            differing += pixels[i] != candidate[i];
        if (differing < best) {
            best = differing;
            nearest = name;
        }
    }
    return nearest;
}

}   // namespace

int main() {
    SetProcessDPIAware();   // sizes as the program, which is DPI aware, sees them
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
            if (SendMessageW(child, STM_GETICON, 0, 0) != 0)
                icon = message_icon(child);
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
