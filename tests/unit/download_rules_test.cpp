// The download layer's pure rules: which name a download is saved under,
// when its body counts as whole, and when it counts as a drive-by download.

#include "download_body.hpp"
#include "download_names.hpp"
#include "download_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::fitted_name;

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

TEST(DownloadBody, IsCompleteWhenNoAnnouncedByteIsMissing) {
    struct Case {
        std::uint64_t announced;
        std::uint64_t received;
        std::optional<std::string_view> encoding;
        bool complete;
    };
    const std::vector<Case> cases = {
        {1000, 1000, std::nullopt, true}, {1000, 999, std::nullopt, false},   // cut short
        {1000, 0, std::nullopt, false},   {1000, 1200, std::nullopt, true},   // more is not less
        {0, 0, std::nullopt, true},                                           // no length announced: nothing to compare
        {0, 500, std::nullopt, true},     {1000, 999, "identity", false},   {1000, 999, "IDENTITY", false},
        {1000, 999, "", false},      // an empty header lists no coding
        {1000, 400, "gzip", true},   // announced compressed, received decoded
        {1000, 4000, "br", true},         {1000, 1, "deflate", true},       {1000, 400, "gzip, identity", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::gtk::body_complete(c.announced, c.received, c.encoding), c.complete)
            << c.announced << " " << c.received << " " << c.encoding.value_or("(none)");
}

TEST(DownloadSource, OnlyAFrameOfAnotherHostWithoutAClickIsADriveBy) {
    const std::string page = "https://portal.example/sorvel/?app=1";
    const shell::AllowedHosts allowed{.exact = {"portal.example", "www.portal.example"}, .suffixes = {".google.com"}};
    struct Case {
        std::string address;
        bool main_frame_response;
        bool user_gesture;
        bool drive_by;
    };
    const std::vector<Case> cases = {
        // The page's own host, from any frame, with or without a click.
        {"https://portal.example/files/report.pdf", false, false, false},
        {"http://portal.example:8080/files/x", false, false, false},
        {"blob:https://portal.example/0b4f-11", false, false, false},
        // Hosts the window may show.
        {"https://www.portal.example/x", false, false, false},
        {"https://docs.google.com/x", false, false, false},
        {"blob:https://drive.google.com/0b4f-11", false, false, false},
        // The main frame's own response, whatever its address.
        {"https://elsewhere.example/file", true, false, false},
        {"data:application/octet-stream,x", true, false, false},
        // Another host without a click: refused.
        {"https://ads.example/update.desktop", false, false, true},
        {"https://portal.example.evil/x", false, false, true},
        {"https://evilgoogle.com/x", false, false, true},
        {"https://google.com/x", false, false, true},
        {"blob:https://ads.example/0b4f-11", false, false, true},
        {"data:application/octet-stream,x", false, false, true},   // no host to trace
        {"blob:null/0b4f-11", false, false, true},
        {"not an address", false, false, true},
        // The same with a click: allowed.
        {"https://ads.example/update.desktop", false, true, false},
        {"data:application/octet-stream,x", false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::gtk::is_drive_by({.address = c.address,
                                           .page_address = page,
                                           .allowed_hosts = &allowed,
                                           .main_frame_response = c.main_frame_response,
                                           .user_gesture = c.user_gesture}),
                  c.drive_by)
            << c.address;
    // Without a list, only the page's own host counts; before any page has
    // been shown, nothing does.
    EXPECT_TRUE(shell::gtk::is_drive_by({.address = "https://www.portal.example/x", .page_address = page}));
    EXPECT_FALSE(shell::gtk::is_drive_by({.address = "https://portal.example/x", .page_address = page}));
    EXPECT_TRUE(shell::gtk::is_drive_by({.address = "https://portal.example/x", .page_address = ""}));
}

}   // namespace
