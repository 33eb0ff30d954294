// The Win32 backend's own pieces, run under Wine: command-line quoting read
// back by Windows' own parser, the text converters, failure reports, the
// folders the shell asks Windows for, and where a window opens on a monitor.

#include "command_line.hpp"
#include "failure.hpp"
#include "handles.hpp"
#include "known_folders.hpp"
#include "stand_in.hpp"
#include "common/stand_in_look.hpp"
#include "text.hpp"
#include "top_level_window.hpp"
#include "win32.hpp"

#include <shell/platform.hpp>

#include <gtest/gtest.h>

#include <shellapi.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace {

using shell::win32::to_utf16;
using shell::win32::to_utf8;

// The arguments Windows itself reads from a command line, after the
// program's name.
std::vector<std::wstring> parsed_by_windows(const std::wstring& line) {
    // CommandLineToArgvW gives the program's name as word 0, so the loop starts at 1. A failed
    // parse returns null and yields an empty list, which no expected list here matches.
    int count = 0;
    wchar_t** words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; words != nullptr && i < count; ++i)
        arguments.emplace_back(words[i]);
    // The words and the array that points at them are one block, so they are copied into the
    // vector before it is freed.
    LocalFree(words);
    return arguments;
}

// RECT has no comparison of its own; as an array the four edges compare in one step, and gtest
// prints them when they differ.
std::array<LONG, 4> edges(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

TEST(WindowPlacement, LiesOnTheWorkAreaAndIsCentredWhereItFits) {
    // 1366 x 768 less a 40-pixel taskbar.
    const RECT laptop{0, 0, 1366, 728};
    // The frames of a 1280 x 800 client area and of its 900 x 600 minimum,
    // at 100 % and at 150 %.
    const SIZE at_100{1296, 839}, minimum_100{916, 639};
    // Only the client area grows with the DPI here: 1280 x 1.5 + 16 = 1936 and 800 x 1.5 + 39 =
    // 1239, with the same 16 and 39 pixels of frame as at 100 %.
    const SIZE at_150{1936, 1239}, minimum_150{1366, 939};
    // Without an origin the frame is centred, halves rounded down: (2880 - 1296) / 2 = 792 across
    // and (1800 - 839) / 2 = 480 down. With one, it is shifted just far enough to fit: 1366 - 800
    // = 566 and 728 - 600 = 128. The minimum wins over the work area, so a frame may reach past
    // its right and bottom edges.
    const struct {
        const char* what;
        SIZE wanted;
        SIZE minimum;
        RECT work;
        std::optional<POINT> origin;
        RECT expected;
    } cases[] = {
        {"fits: centred", at_100, minimum_100, RECT{0, 0, 2880, 1800}, std::nullopt, RECT{792, 480, 2088, 1319}},
        {"too tall: the work area's height, still centred across", at_100, minimum_100, laptop, std::nullopt,
         RECT{35, 0, 1331, 728}},
        {"too wide and too tall: the whole work area", at_150, minimum_150, RECT{0, 0, 1920, 1020}, std::nullopt,
         RECT{0, 0, 1920, 1020}},
        {"a work area away from the origin", SIZE{800, 600}, SIZE{0, 0}, RECT{1920, 40, 3840, 1080}, std::nullopt,
         RECT{2480, 260, 3280, 860}},
        {"a minimum larger than the work area: from its start", at_100, minimum_100, RECT{0, 0, 800, 500}, std::nullopt,
         RECT{0, 0, 916, 639}},
        {"placed by Windows inside: stays", SIZE{800, 600}, SIZE{0, 0}, laptop, POINT{100, 50},
         RECT{100, 50, 900, 650}},
        {"placed by Windows past the end: moved in as little as it takes", SIZE{800, 600}, SIZE{0, 0}, laptop,
         POINT{1000, 400}, RECT{566, 128, 1366, 728}},
        {"placed by Windows before the start", SIZE{800, 600}, SIZE{0, 0}, laptop, POINT{-50, -20},
         RECT{0, 0, 800, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edges(shell::win32::frame_on_work_area(c.wanted, c.minimum, c.work, c.origin)), edges(c.expected))
            << c.what;
}

// The stand-in as it is painted: rows of the painted area that hold some of
// its white text, from the top.
std::vector<bool> stand_in_text_rows(int width, int height, UINT dpi, std::vector<std::uint32_t>& pixels) {
    // The negative height makes row 0 the top one, and at 32 bits a row has no padding, so pixel
    // (x, y) is at y * width + x.
    BITMAPINFO format{.bmiHeader = {.biSize = sizeof(BITMAPINFOHEADER),
                                    .biWidth = width,
                                    .biHeight = -height,
                                    .biPlanes = 1,
                                    .biBitCount = 32,
                                    .biCompression = BI_RGB}};
    // These pixels belong to the bitmap and go with it on return, which is why the caller gets a
    // copy.
    void* bits = nullptr;
    shell::win32::UniqueBitmap bitmap(CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
    HDC dc = CreateCompatibleDC(nullptr);
    // The DC's first bitmap is put back before the DC is deleted, since GDI does not delete a
    // bitmap that is still selected into a DC.
    const HGDIOBJ before = SelectObject(dc, bitmap.get());
    shell::win32::paint_stand_in(dc, RECT{0, 0, width, height}, dpi, L"Sorvel");
    // GDI may hold drawing calls back in a batch; without the flush the pixels read directly below
    // could lack some of the text.
    GdiFlush();
    const auto* painted = static_cast<const std::uint32_t*>(bits);
    pixels.assign(painted, painted + static_cast<std::size_t>(width) * height);
    SelectObject(dc, before);
    DeleteDC(dc);
    // Told apart by their red: 0x14 in the navy, 0xFF in the text.
    std::vector<bool> rows(static_cast<std::size_t>(height));
    // A pixel is 0x00RRGGBB, so the shift by 16 leaves its red. The limit of 0x80 lies between the
    // two colours, so the faint edges of smoothed letters do not count as text.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[y] = rows[y] || ((pixels[y * width + x] >> 16) & 0xFF) > 0x80;
    return rows;
}

// Lines of text rows: (first row, rows). Rows closer than `join_within`
// are one line, which the dots above and below Arabic letters leave apart.
std::vector<std::pair<int, int>> lines_of(const std::vector<bool>& rows, int join_within) {
    // The difference tested is the number of blank rows since the last line's end. With text in
    // rows 10 to 12 and 15 and `join_within` 4, the line (10, 3) ends before row 13; 15 - 13 = 2
    // is less than 4, so it grows to (10, 6), blank rows included.
    std::vector<std::pair<int, int>> lines;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        if (!rows[y])
            continue;
        if (!lines.empty() && y - (lines.back().first + lines.back().second) < join_within)
            lines.back().second = y + 1 - lines.back().first;
        else
            lines.emplace_back(y, 1);
    }
    return lines;
}

TEST(StandIn, IsTheConnectingPagesNavyWithItsTwoLinesInTheMiddleAtAnyDpi) {
    using shell::stand_in::background;
    // Packed in the bitmap's own order, red highest, so that it compares directly with a pixel.
    const std::uint32_t navy = (background.red << 16) | (background.green << 8) | background.blue;
    int block_at_96 = 0;
    // 96 has to come first: the pass at 192 measures its block against the one kept from it.
    for (const UINT dpi : {96u, 192u}) {
        SCOPED_TRACE(dpi);
        const int width = static_cast<int>(640 * dpi / 96), height = static_cast<int>(400 * dpi / 96);
        std::vector<std::uint32_t> pixels;
        const std::vector<bool> rows = stand_in_text_rows(width, height, dpi, pixels);
        // The four corners in the order top left, top right, bottom left, bottom right. The mask
        // drops the top byte, which carries no colour in this format.
        for (const std::size_t corner :
             {std::size_t{0}, std::size_t(width - 1), pixels.size() - width, pixels.size() - 1})
            EXPECT_EQ(pixels[corner] & 0xFFFFFF, navy);
        // The heading, then the line, with the gap between them.
        const int gap = shell::stand_in::gap * static_cast<int>(dpi) / 96;
        // Half the gap is wide enough to join a letter with its dots and still narrower than the
        // space between the two lines, so neither line splits and they do not merge.
        const auto lines = lines_of(rows, gap / 2);
        std::string seen;
        for (const auto& [top, length] : lines)
            seen += " " + std::to_string(top) + "+" + std::to_string(length);
        ASSERT_EQ(lines.size(), 2u) << seen;
        const auto [heading_top, heading_rows] = lines[0];
        const auto [line_top, line_rows] = lines[1];
        // Measured between painted rows, so room the font leaves above or below its letters may
        // add to the gap; less than the gap is an error.
        EXPECT_GE(line_top - (heading_top + heading_rows), gap) << seen;
        // The two as one block, centred.
        const int block = line_top + line_rows - heading_top;
        // Letters need not fill their line's height, so the painted block may sit off centre by 4
        // pixels at 96 DPI and 8 at 192.
        EXPECT_LE(std::abs((heading_top + block / 2) - height / 2), 4 * static_cast<int>(dpi) / 96);
        if (dpi == 96)
            block_at_96 = block;
        else
            EXPECT_NEAR(block, 2 * block_at_96, block_at_96 / 5);   // twice the pixels at twice the DPI
    }
}

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
    // Quotes go around an argument that is empty or holds white space or a quote. Backslashes are
    // doubled only where a quote follows, the closing one included: the one in `back\"quote`
    // becomes two, plus one to escape the quote, while those in the middle of a text stay single.
    const struct {
        std::wstring_view argument;
        std::wstring_view quoted;
    } cases[] = {
        {L"url.dll,FileProtocolHandler", L"url.dll,FileProtocolHandler"},
        {L"https://example.com/a?b=c#d", L"https://example.com/a?b=c#d"},
        {L"C:\\path\\", L"C:\\path\\"},
        {L"", L"\"\""},
        {L"a b", L"\"a b\""},
        {L"tab\there", L"\"tab\there\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"\"", L"\"\\\"\""},
        {L"back\\\"quote", L"\"back\\\\\\\"quote\""},
        {L"ends in \\", L"\"ends in \\\\\""},
        {L"two \\\\", L"\"two \\\\\\\\\""},
        {L"in \\ the middle", L"\"in \\ the middle\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::win32::quote_argument(c.argument), c.quoted) << to_utf8(c.argument);
}

TEST(CommandLine, WindowsReadsBackEveryArgumentExactly) {
    // Judged by Windows' parser rather than by expected text: quotes and backslashes in each
    // position, an empty argument, white space of several kinds, characters beyond ASCII and one
    // argument of over 6,000 characters.
    const std::wstring arguments[] = {
        L"url.dll,FileProtocolHandler",
        L"http://a\"b/",
        L"http://example.com/?q=\"quoted\" and \\\"escaped\\\"",
        L"\\\\server\\share\\",
        L"trailing backslashes \\\\\\",
        L"\"",
        L"\\\"",
        L"",
        L"  spaces  ",
        L"line\nfeed and\vvertical tab",
        to_utf16("http://[2001:db8::1]:8080/\xd8\xb3\xd9\x88\xd8\xb1\xd9\x81\xd9\x84?x=%22#frag"),
        std::wstring(6000, L'q') + L"\\\"",
    };
    for (const std::wstring& argument : arguments) {
        // The whole list is compared, so an argument that splits in two, or runs into the one
        // before it, fails as well as one that is altered.
        const std::wstring line = shell::win32::command_line({L"rundll32", L"first", argument});
        EXPECT_EQ(parsed_by_windows(line), (std::vector<std::wstring>{L"first", argument})) << to_utf8(line);
    }
}

TEST(Text, ConvertsBothWays) {
    // Characters of one to four UTF-8 bytes; the last lies beyond U+FFFF and so takes two UTF-16
    // units on Windows.
    const std::string title = "\xd8\xb3\xd9\x88\xd8\xb1\xd9\x81\xd9\x84 \xe2\x80\x94 AI \xf0\x9f\x98\x80";
    const std::wstring wide = to_utf16(title);
    EXPECT_EQ(wide, L"\u0633\u0648\u0631\u0641\u0644 \u2014 AI \U0001F600");
    EXPECT_EQ(to_utf8(wide), title);
    EXPECT_EQ(to_utf16(""), L"");
    EXPECT_EQ(to_utf8(L""), "");
    // The length is given because a plain literal would end at the NUL, which has to come through
    // as an ordinary character.
    EXPECT_EQ(to_utf16(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
    // Ill-formed input is replaced, not dropped or passed through.
    EXPECT_EQ(to_utf16("a\xff"
                       "b"),
              L"a\uFFFDb");
}

TEST(Failure, DescribesTheCodeInOneLine) {
    const shell::Error error = shell::win32::failure("the file could not be opened", ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(error.description.starts_with("the file could not be opened: ")) << error.description;
    EXPECT_TRUE(error.description.ends_with(" (0x00000002)")) << error.description;
    // The messages Windows supplies for error codes usually end in a line break, which must not
    // reach the description.
    EXPECT_EQ(error.description.find('\n'), std::string::npos) << error.description;
    // The system's wording depends on its language, so the test asks only that there is some text
    // between the colon and the code.
    EXPECT_GT(error.description.size(), std::string("the file could not be opened:  (0x00000002)").size());
}

TEST(KnownFolders, DownloadsIsAnAbsoluteFolder) {
    const auto folder = shell::win32::downloads_folder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->is_absolute()) << to_utf8(folder->native());
    EXPECT_EQ(folder->filename(), L"Downloads");
}

TEST(KnownFolders, EngineDataFolderIsMadeOnFirstUseAndFoundAfter) {
    const std::string identifier = "com.tavrinai.sorvel.test";
    const auto first = shell::win32::engine_data_folder(identifier);
    ASSERT_TRUE(first.ok()) << first.error().description;
    EXPECT_TRUE(first.value().is_absolute());
    EXPECT_EQ(to_utf8(first.value().filename().native()), identifier);
    const DWORD attributes = GetFileAttributesW(first.value().c_str());
    // This has to stop the test first: the invalid value has all its bits set and would pass the
    // directory check below.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // The folder exists by now, which must count as success and give the same path.
    const auto again = shell::win32::engine_data_folder(identifier);
    ASSERT_TRUE(again.ok()) << again.error().description;
    EXPECT_EQ(again.value(), first.value());
    // Removed so that the next run meets a first use again; this call deletes the folder only if
    // it is empty.
    RemoveDirectoryW(first.value().c_str());
}

TEST(KnownFolders, AFileInTheWayIsAnError) {
    const std::string identifier = "com.tavrinai.sorvel.file";
    // A folder for another identifier is made just to learn the parent that such folders share,
    // where the blocking file then goes.
    const auto parent = shell::win32::engine_data_folder("com.tavrinai.sorvel.test");
    ASSERT_TRUE(parent.ok());
    const std::filesystem::path blocker = parent.value().parent_path() / to_utf16(identifier);
    HANDLE file = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Opened without sharing, so the handle is closed before the folder is asked for; what stands
    // in the way is then the file itself and not a lock on it.
    CloseHandle(file);
    const auto folder = shell::win32::engine_data_folder(identifier);
    EXPECT_FALSE(folder.ok());
    DeleteFileW(blocker.c_str());
    RemoveDirectoryW(parent.value().c_str());
}

TEST(DefaultHandler, AnAddressWithANulIsRefusedBeforeAnythingStarts) {
    // The count of 22 takes in the 20 characters up to the slash, the NUL and the `x`; without it
    // the view would end before the NUL.
    const auto status = shell::open_in_default_handler(std::string_view("https://example.com/\0x", 22));
    ASSERT_FALSE(status.ok());
    // The exact text shows that the NUL caused the refusal, and not a handler that failed to
    // start.
    EXPECT_EQ(status.error().description, "the address holds a NUL character");
}

}   // namespace
