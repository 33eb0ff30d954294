#include "stand_in.hpp"

#include "common/arabic_texts.hpp"
#include "dpi.hpp"
#include "handles.hpp"
#include "common/stand_in_look.hpp"
#include "text.hpp"

#include <algorithm>
#include <string>

namespace shell::win32 {
namespace {

// The engine's variable for the colour its web views start with, as
// AARRGGBB; and that colour under the stand-in.
constexpr wchar_t start_colour_variable[] = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR";
constexpr wchar_t transparent[] = L"00000000";

// The engine's default font size, which the connecting page's line has.
constexpr int line_pixels = 16;
// Kept free at either side, so that wrapped text never touches the frame.
constexpr int side_margin = 24;

COLORREF colour_ref(stand_in::Colour colour) noexcept {
    return RGB(colour.red, colour.green, colour.blue);
}

UniqueFont make_font(int pixels, int weight) noexcept {
    // The family's name is ASCII.
    wchar_t family[LF_FACESIZE] = {};
    for (int at = 0; at + 1 < LF_FACESIZE && stand_in::font_family[at] != '\0'; ++at)
        family[at] = static_cast<wchar_t>(stand_in::font_family[at]);
    return UniqueFont(CreateFontW(-pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, family));
}

constexpr UINT text_format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_RTLREADING;

// The height `text` takes in `font`, wrapped to `width`.
int text_height(HDC dc, HFONT font, std::wstring_view text, int width) noexcept {
    RECT box{0, 0, width, 0};
    SelectObject(dc, font);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &box, text_format | DT_CALCRECT);
    return box.bottom - box.top;
}

}   // namespace

void paint_stand_in(HDC dc, const RECT& client, UINT dpi, std::wstring_view heading) noexcept {
    UniqueBrush navy(CreateSolidBrush(colour_ref(stand_in::background)));
    if (navy)
        FillRect(dc, &client, navy.get());
    std::wstring line;
    try {
        line = to_utf16(texts::connecting);
    } catch (...) {
        return;   // out of memory: the navy alone
    }
    const int line_size = scale_to_dpi(line_pixels, dpi);
    UniqueFont heading_font = make_font(line_size * stand_in::heading_percent / 100, FW_BOLD);
    UniqueFont line_font = make_font(line_size, FW_NORMAL);
    if (!heading_font || !line_font)
        return;

    const int margin = scale_to_dpi(side_margin, dpi);
    const int width = std::max<LONG>(client.right - client.left - 2 * margin, 1);
    const HGDIOBJ font_before = GetCurrentObject(dc, OBJ_FONT);
    const int heading_height = text_height(dc, heading_font.get(), heading, width);
    const int line_height = text_height(dc, line_font.get(), line, width);
    const int gap = scale_to_dpi(stand_in::gap, dpi);
    // The two as one block in the middle of the client area.
    const int top = client.top + (client.bottom - client.top - (heading_height + gap + line_height)) / 2;

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour_ref(stand_in::text));
    RECT heading_box{client.left + margin, top, client.left + margin + width, top + heading_height};
    SelectObject(dc, heading_font.get());
    DrawTextW(dc, heading.data(), static_cast<int>(heading.size()), &heading_box, text_format);
    RECT line_box{client.left + margin, top + heading_height + gap, client.left + margin + width,
                  top + heading_height + gap + line_height};
    SelectObject(dc, line_font.get());
    DrawTextW(dc, line.data(), static_cast<int>(line.size()), &line_box, text_format);
    SelectObject(dc, font_before);   // the fonts are deleted before the device context is released
}

void set_engine_start_colour(const TopLevelWindow& window) noexcept {
    SetEnvironmentVariableW(start_colour_variable, window.shows_stand_in() ? transparent : nullptr);
}

void end_stand_in(TopLevelWindow& window, ICoreWebView2Controller* controller) noexcept {
    window.end_stand_in();
    SetEnvironmentVariableW(start_colour_variable, nullptr);   // web views made again start white
    // An engine without the setting keeps its own default, white.
    if (auto with_colour = query<ICoreWebView2Controller2>(controller, IID_ICoreWebView2Controller2))
        with_colour->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{.A = 255, .R = 255, .G = 255, .B = 255});
}

}   // namespace shell::win32
