// Which name a download is saved under, by each platform's limits: numbered
// when taken, shortened at a character to fit, and on Windows made a name
// that Windows keeps as it is.

#include "common/download_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::fitted_name;
using shell::NameLimits;

std::string repeat(std::string_view unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

const std::string arabic_letter = "\xD8\xB9";   // two bytes
const std::string emoji = "\xF0\x9F\x93\x9A";   // four bytes
const std::string arabic_word = "\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1";

bool is_whole_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

TEST(DownloadNames, NumberedNameGoesBeforeTheExtension) {
    struct Case {
        std::string name;
        int number;
        std::string numbered;
    };
    const std::vector<Case> cases = {
        {"report.pdf", 1, "report (1).pdf"},
        {"report.pdf", 12, "report (12).pdf"},
        {"archive.tar.gz", 1, "archive (1).tar.gz"},
        {"ARCHIVE.TAR.XZ", 2, "ARCHIVE (2).TAR.XZ"},
        {"backup.sql.zst", 1, "backup (1).sql.zst"},
        {"notes.verylong.gz", 1, "notes.verylong (1).gz"},   // not a two-part extension
        {"photo.gz", 1, "photo (1).gz"},
        {"a.b.c", 1, "a.b (1).c"},
        {".bashrc", 1, ".bashrc (1)"},   // a dot file has no extension
        {".tar.gz", 1, ".tar (1).gz"},
        {"README", 1, "README (1)"},
        {"file.", 1, "file (1)."},
        {arabic_word + ".pdf", 3, arabic_word + " (3).pdf"},
        {"report.pdf", 0, "report.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::numbered_name(c.name, c.number), c.numbered) << c.name << " " << c.number;
}

TEST(DownloadNames, OnlyTheLastComponentOfTheServersNameCounts) {
    struct Case {
        std::string suggested;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"report.pdf", "report.pdf"},
        {"a/b/c.txt", "c.txt"},
        {"../../escape.txt", "escape.txt"},
        {"/etc/passwd", "passwd"},
        {"dir/", ""},
        {"..", ""},
        {".", ""},
        {"a/..", ""},
        {"", ""},
        {".hidden", ".hidden"},
        {"a\\b.txt", "a\\b.txt"},   // no separator here
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::last_component(c.suggested), c.name) << c.suggested;
}

// Names around a 255-byte limit in one-, two- and four-byte characters, with
// and without a clash: each result fits, is whole UTF-8, keeps the extension,
// and keeps as much of the name as fits.
TEST(DownloadNames, TooLongNamesAreShortenedAtACharacterToFit) {
    struct Case {
        std::string name;
        int number;
        std::size_t limit;
        std::string fitted;
    };
    const std::vector<Case> cases = {
        {repeat("a", 251) + ".pdf", 0, 255, repeat("a", 251) + ".pdf"},   // exactly the limit
        {repeat("a", 252) + ".pdf", 0, 255, repeat("a", 251) + ".pdf"},
        {repeat("a", 296) + ".pdf", 0, 255, repeat("a", 251) + ".pdf"},
        {repeat("a", 251) + ".pdf", 1, 255, repeat("a", 247) + " (1).pdf"},
        {repeat("a", 240) + ".pdf", 10, 255, repeat("a", 240) + " (10).pdf"},   // 249: fits as it is
        {repeat("a", 300) + ".tar.gz", 0, 255, repeat("a", 248) + ".tar.gz"},
        {repeat("a", 300) + ".tar.gz", 1, 255, repeat("a", 244) + " (1).tar.gz"},
        {repeat("a", 300), 0, 255, repeat("a", 255)},
        {repeat("a", 300), 2, 255, repeat("a", 251) + " (2)"},
        {"." + repeat("a", 300), 0, 255, "." + repeat("a", 254)},
        {"a." + repeat("b", 300), 0, 255, "a." + repeat("b", 253)},   // no room for that extension
        {repeat(arabic_letter, 122) + ".pdf", 0, 255, repeat(arabic_letter, 122) + ".pdf"},   // 248 bytes
        {repeat(arabic_letter, 126) + ".pdf", 0, 255, repeat(arabic_letter, 125) + ".pdf"},   // 256 -> 254
        {repeat(arabic_letter, 200) + ".pdf", 1, 255, repeat(arabic_letter, 123) + " (1).pdf"},
        {repeat(emoji, 63) + ".txt", 0, 255, repeat(emoji, 62) + ".txt"},   // 256 -> 252
        {repeat(emoji, 63) + ".txt", 1, 255, repeat(emoji, 61) + " (1).txt"},
        {"a" + repeat(emoji, 70) + ".txt", 0, 255,
         "a" + repeat(emoji, 62) + ".txt"},                            // the cut falls inside a character
        {repeat("a", 20) + ".pdf", 0, 16, repeat("a", 12) + ".pdf"},   // another folder's limit
        {repeat(emoji, 3) + ".txt", 0, 10, emoji + ".txt"},
        {"report.pdf", 1, 8, "repo (1)"},   // no room for the extension
        {"report.pdf", 1000, 4, ""},        // no room for anything
        {emoji + ".txt", 0, 6, ""},         // not even one character
    };
    for (const Case& c : cases) {
        std::string fitted = fitted_name(c.name, c.number, c.limit);
        EXPECT_EQ(fitted, c.fitted) << c.name << " " << c.number << " " << c.limit;
        EXPECT_LE(fitted.size(), c.limit);
        EXPECT_TRUE(is_whole_utf8(fitted)) << fitted;
    }

    // Every length from well below to well above the limit, in each script.
    int checked = 0;
    for (const std::string& unit : {std::string("a"), arabic_letter, emoji})
        for (const std::string& extension : {std::string(".pdf"), std::string(".tar.gz"), std::string()})
            for (std::size_t units = 200 / unit.size(); units <= 300 / unit.size(); ++units)
                for (int number : {0, 1, 10, 100}) {
                    const std::string name = repeat(unit, units) + extension;
                    const std::string numbered = shell::numbered_name(name, number);
                    const std::string fitted = fitted_name(name, number, 255);
                    ++checked;
                    if (numbered.size() <= 255) {
                        EXPECT_EQ(fitted, numbered);
                        continue;
                    }
                    const std::string mark = number ? " (" + std::to_string(number) + ")" : "";
                    ASSERT_TRUE(fitted.ends_with(mark + extension)) << fitted;
                    EXPECT_LE(fitted.size(), 255u);
                    EXPECT_GT(fitted.size() + unit.size(), 255u) << "one more character would have fitted";
                    EXPECT_TRUE(is_whole_utf8(fitted));
                    EXPECT_TRUE(name.starts_with(fitted.substr(0, fitted.size() - mark.size() - extension.size())));
                }
    EXPECT_EQ(checked, 4 * 3 * (101 + 51 + 26));
}

// The same names by Windows' limits: 255 UTF-16 units a name, where an
// Arabic letter is one unit (two bytes of UTF-8) and a character beyond
// U+FFFF two (four bytes), and the whole path under MAX_PATH; and by Linux's
// 255 bytes beside them.
TEST(DownloadNames, EachPlatformCountsAndCutsInItsOwnUnits) {
    const NameLimits windows = shell::windows_name_limits(3);   // "C:\": only the name's own limit counts
    const NameLimits linux = shell::posix_name_limits(255);
    struct Case {
        std::string name;
        int number;
        NameLimits limits;
        std::string fitted;
    };
    const std::vector<Case> cases = {
        {repeat("a", 300) + ".pdf", 0, windows, repeat("a", 251) + ".pdf"},
        {repeat(arabic_letter, 251) + ".pdf", 0, windows, repeat(arabic_letter, 251) + ".pdf"},   // 255 units
        {repeat(arabic_letter, 300) + ".pdf", 0, windows, repeat(arabic_letter, 251) + ".pdf"},
        {repeat(arabic_letter, 300) + ".pdf", 0, linux, repeat(arabic_letter, 125) + ".pdf"},
        {repeat(arabic_letter, 300) + ".pdf", 3, windows, repeat(arabic_letter, 247) + " (3).pdf"},
        {repeat(emoji, 200) + ".txt", 0, windows, repeat(emoji, 125) + ".txt"},   // 254: a pair more is 256
        {repeat(emoji, 200) + ".txt", 0, linux, repeat(emoji, 62) + ".txt"},
        {repeat(emoji, 200) + ".txt", 1, windows, repeat(emoji, 123) + " (1).txt"},   // 247 free: not half a pair
        {"a" + repeat(emoji, 200) + ".txt", 0, windows, "a" + repeat(emoji, 125) + ".txt"},
        {"ab" + repeat(emoji, 200) + ".txt", 0, windows, "ab" + repeat(emoji, 124) + ".txt"},
        // The whole path under MAX_PATH: 200 units of folder leave 59.
        {repeat("a", 100) + ".pdf", 0, shell::windows_name_limits(200), repeat("a", 55) + ".pdf"},
        {repeat(arabic_letter, 100) + ".pdf", 2, shell::windows_name_limits(200),
         repeat(arabic_letter, 51) + " (2).pdf"},
        {"report.pdf", 0, shell::windows_name_limits(249), "report.pdf"},
        {"report.pdf", 0, shell::windows_name_limits(250), "repor.pdf"},
        {"report.pdf", 0, shell::windows_name_limits(259), ""},   // a folder that leaves no room is an error
        {"report.pdf", 0, shell::windows_name_limits(400), ""},
        // Devices, whatever the extension and case; not on Linux.
        {"CON.txt", 0, windows, "_CON.txt"},
        {"CON.txt", 0, linux, "CON.txt"},
        {"CON.txt", 1, windows, "_CON (1).txt"},
        {"con", 0, windows, "_con"},
        {"Nul.tar.gz", 0, windows, "_Nul.tar.gz"},
        {"aux.", 0, windows, "_aux"},
        {"prn.txt.", 0, windows, "_prn.txt"},
        {"CON .txt", 0, windows, "_CON .txt"},
        {"COM1.pdf", 0, windows, "_COM1.pdf"},
        {"com0", 0, windows, "_com0"},
        {"LPT9.txt", 0, windows, "_LPT9.txt"},
        {"lpt\xC2\xB2.txt", 0, windows, "_lpt\xC2\xB2.txt"},
        {"CONIN$", 0, windows, "_CONIN$"},
        {"COM10.pdf", 0, windows, "COM10.pdf"},
        {"CONSOLE.txt", 0, windows, "CONSOLE.txt"},
        {"console", 0, windows, "console"},
        {"_CON.txt", 0, windows, "_CON.txt"},
        // Reserved characters, controls, trailing dots and spaces.
        {"a<b>c:d\"e/f\\g|h?i*j.txt", 0, windows, "a_b_c_d_e_f_g_h_i_j.txt"},
        {"a<b>c:d\"e/f\\g|h?i*j.txt", 0, linux, "a<b>c:d\"e/f\\g|h?i*j.txt"},
        {"a\x01"
         "b\tc\x1F.txt",
         0, windows, "a_b_c_.txt"},
        {"report. . ", 0, windows, "report"},
        {"report. . ", 1, windows, "report (1)"},
        {" lead.txt", 0, windows, " lead.txt"},
        {"...", 0, windows, ""},
        {"   ", 0, windows, ""},
        {arabic_word + ":" + arabic_word + ".pdf", 0, windows, arabic_word + "_" + arabic_word + ".pdf"},
        // A cut must not end in a device's name or a trailing space either.
        {"CONSOLE.txt", 0, shell::windows_name_limits(252), "_CO.txt"},
        {"abc def", 0, shell::windows_name_limits(255), "abc"},
    };
    for (const Case& c : cases) {
        const std::string fitted = fitted_name(c.name, c.number, c.limits);
        EXPECT_EQ(fitted, c.fitted) << c.name << " " << c.number << " " << c.limits.longest;
        EXPECT_TRUE(is_whole_utf8(fitted)) << fitted;
        EXPECT_LE(c.limits.units == NameLimits::Units::utf16 ? utf16_units(fitted) : fitted.size(), c.limits.longest);
    }
}

// Every length from well below to well above Windows' limits, in each script
// and beside folders of two lengths: each result fits in UTF-16 units, is
// whole UTF-8 (so no surrogate pair is split), keeps the extension and the
// number, and keeps as much of the name as fits.
TEST(DownloadNames, WindowsNamesAreShortenedToTheUnitThatFits) {
    int checked = 0;
    for (std::size_t path_before : {3, 150})
        for (const std::string& unit : {std::string("a"), arabic_letter, emoji})
            for (const std::string& extension : {std::string(".pdf"), std::string(".tar.gz"), std::string()})
                for (std::size_t count = 80; count <= 300; count += 7)
                    for (int number : {0, 1, 10, 100}) {
                        const NameLimits limits = shell::windows_name_limits(path_before);
                        const std::string name = repeat(unit, count) + extension;
                        const std::string numbered = shell::numbered_name(name, number);
                        const std::string fitted = fitted_name(name, number, limits);
                        ++checked;
                        if (utf16_units(numbered) <= limits.longest) {
                            EXPECT_EQ(fitted, numbered);
                            continue;
                        }
                        const std::string mark = number ? " (" + std::to_string(number) + ")" : "";
                        ASSERT_TRUE(fitted.ends_with(mark + extension)) << fitted;
                        EXPECT_LE(utf16_units(fitted), limits.longest);
                        EXPECT_GT(utf16_units(fitted) + utf16_units(unit), limits.longest)
                            << "one more character would have fitted";
                        EXPECT_TRUE(is_whole_utf8(fitted));
                        EXPECT_TRUE(name.starts_with(fitted.substr(0, fitted.size() - mark.size() - extension.size())));
                    }
    EXPECT_EQ(checked, 2 * 3 * 3 * 32 * 4);
}

TEST(DownloadNames, WindowsSafeNamesAreKeptAsTheyAre) {
    for (const char* name : {"report.pdf", "CON.txt", "a:b", "x.", "com\xC2\xB9", "lpt5.tar.gz"}) {
        const std::string safe = shell::windows_safe_name(name);
        EXPECT_EQ(shell::windows_safe_name(safe), safe) << name;
        EXPECT_FALSE(shell::is_windows_device_name(safe)) << name;
    }
}
}   // namespace
