#pragma once
// What the window shows before its engine can draw anything: the connecting
// page's look (its navy, white text, the heading above the line that says
// it is connecting), so that the page that follows it changes nothing. Each
// backend draws it with its toolkit, from these and from the window's title
// (the heading) and texts::connecting (the line).

namespace shell::stand_in {

struct Colour {
    unsigned char red, green, blue;
};

inline constexpr Colour background{0x14, 0x21, 0x5C};   // the connecting page's navy
inline constexpr Colour text{0xFF, 0xFF, 0xFF};
// The page's font; the toolkit's sans-serif where it is missing.
inline constexpr const char* font_family = "Tahoma";
// The heading is bold and this share of the line's size, as the page's h2
// (1.5 em). A whole number: a style sheet written in a locale with a decimal
// comma would not read a fraction.
inline constexpr int heading_percent = 150;
// Between the heading and the line, in logical pixels.
inline constexpr int gap = 16;

}   // namespace shell::stand_in
