// The download handler against a web view that records the scripts it is
// asked to run, and the toast call on names that could break out of it.

#include "download_handler.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

using std::filesystem::path;

// Paths are written and compared as UTF-8 with "/" between components, so
// that the cases read the same where the system's paths are UTF-16 with "\\".
path utf8_path(std::string_view text) {
    // The char8_t constructor reads the bytes as UTF-8 on every system, where plain char would be
    // read in the system's own narrow encoding. The size is passed along because a string_view
    // need not end in a zero.
    return path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}
// The reverse of utf8_path: a u8string does not convert to std::string, so its bytes are copied
// over unchanged.
std::string shown(const path& p) {
    const std::u8string text = p.generic_u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Keeps the scripts in the order they were asked for, so a test can check both their text and how
// many there were.
class RecordingWebview final : public shell::Webview {
  public:
    std::vector<std::string> scripts;
    // When set, each script is answered with an error, as from a view that has no page to run it.
    bool refuse = false;

    shell::Status evaluate_script(std::string_view script) override {
        // Recorded before the refusal, so a refused script still counts as an attempt. The text is
        // copied because the view may not outlive the call.
        scripts.emplace_back(script);
        if (refuse)
            return shell::Error{"no page"};
        return {};
    }
};

// Held as a std::string so that it can stand in the vectors compared with the recorded scripts.
const std::string started(sorvel::texts::download_started_script);

// The Arabic texts are spelled as byte escapes so that no editor or source encoding can alter
// them, and sizes count bytes, not characters. The started script, for example, is 28 for the
// call's opening, 1 quote, 6 for the arrow and its selector, 1 space, 8 and 14 for the two words
// with a space between, 3 for the ellipsis and 2 for the closing: 64.
TEST(DownloadTexts, AreTheExactBytes) {
    using namespace sorvel::texts;
    EXPECT_EQ(download_fallback_name, "tavrin-file");
    EXPECT_EQ(download_fallback_name.size(), 11u);
    // Down arrow and its emoji selector, "downloading", an ellipsis.
    EXPECT_EQ(download_started_script,
              "window.__tvToast&&__tvToast('\xE2\xAC\x87\xEF\xB8\x8F \xD8\xAC\xD8\xA7\xD8\xB1\xD9\x8A "
              "\xD8\xA7\xD9\x84\xD8\xAA\xD9\x86\xD8\xB2\xD9\x8A\xD9\x84\xE2\x80\xA6')");
    EXPECT_EQ(download_started_script.size(), 64u);
    // Warning sign, "we could not download the file", em dash, "try again"; no full stop.
    EXPECT_EQ(download_failed,
              "\xE2\x9A\xA0\xEF\xB8\x8F \xD9\x85\xD8\xA7 \xD9\x82\xD8\xAF\xD8\xB1\xD9\x86\xD8\xA7 "
              "\xD9\x86\xD9\x86\xD8\xB2\xD9\x91\xD9\x84 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x81 \xE2\x80\x94 "
              "\xD8\xAC\xD8\xB1\xD9\x91\xD8\xA8 \xD9\x85\xD8\xB1\xD8\xA9 \xD8\xAB\xD8\xA7\xD9\x86\xD9\x8A\xD8\xA9");
    EXPECT_EQ(download_failed.size(), 75u);
    // Check mark, "saved in the Downloads folder", colon and one space.
    EXPECT_EQ(download_saved_prefix,
              "\xE2\x9C\x85 \xD8\xA7\xD9\x86\xD8\xAD\xD9\x81\xD8\xB8 \xD8\xA8\xD9\x85\xD8\xAC\xD9\x84\xD8\xAF "
              "\xD8\xA7\xD9\x84\xD8\xAA\xD9\x86\xD8\xB2\xD9\x8A\xD9\x84\xD8\xA7\xD8\xAA: ");
    EXPECT_EQ(download_saved_prefix.size(), 46u);
    // Check mark, "the file was saved here", colon and one space.
    EXPECT_EQ(download_kept_elsewhere_prefix,
              "\xE2\x9C\x85 \xD8\xA7\xD9\x86\xD8\xAD\xD9\x81\xD8\xB8 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x81 "
              "\xD9\x87\xD9\x88\xD9\x86: ");
    EXPECT_EQ(download_kept_elsewhere_prefix.size(), 34u);
    // Looking the function up on window gives undefined where a page lacks it, so the && ends the
    // script quietly instead of raising an error.
    EXPECT_EQ(toast_call_open, "window.__tvToast&&__tvToast(");
    EXPECT_EQ(toast_call_open.size(), 28u);
    EXPECT_EQ(toast_call_close, ")");
}

// A JSON string is also a JavaScript string literal, so quotes and backslashes in a name stay
// inside the one argument. Only the double quote, the backslash and bytes below 0x20 need
// escaping; 0x7F, single quotes and script tags pass through as they are.
TEST(ToastCall, WritesTheTextAsOneJsonString) {
    struct Case {
        std::string text;
        std::string literal;
    };
    // Some literals are split because a hex escape swallows any hex digits after it, such as the b
    // after \xA8. The text with a zero byte needs its length of 5, or it would end at "nul". In
    // the broken UTF-8 rows, E2 82 is a valid beginning and becomes one U+FFFD, while C0 AF has no
    // valid beginning and gives one for each byte.
    const std::vector<Case> cases = {
        {"report.pdf", R"("report.pdf")"},
        {"", R"("")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\new\table)", R"("C:\\new\\table")"},
        {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
        {std::string("nul\0x", 5) + "\x01\x1f\x7f", "\"nul\\u0000x\\u0001\\u001f\x7f\""},
        {"</script><script>alert(1)</script>", R"("</script><script>alert(1)</script>")"},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "\"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c\""},   // U+2028, U+2029 as they are
        {"\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1.pdf", "\"\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1.pdf\""},
        {"\xF0\x9F\x93\x9A \xE2\x9C\x85", "\"\xF0\x9F\x93\x9A \xE2\x9C\x85\""},   // emoji outside and inside the BMP
        {"')+alert(1)+('", R"("')+alert(1)+('")"},
        // Invalid UTF-8 never reaches the page: one U+FFFD per broken sequence.
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                   // overlong "/"
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                   // a surrogate
        {"x\xE2\x82", "\"x\xEF\xBF\xBD\""},                                             // cut short at the end
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},   // past U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        // The call is spelled out here instead of being built from the constants, so a change to
        // them shows up in this test too.
        EXPECT_EQ(sorvel::toast_call(c.text), "window.__tvToast&&__tvToast(" + c.literal + ")");
    }
}

// Only the last component of the proposal survives, joined to the handler's folder. Where that
// component is empty, "." or "..", the fallback name takes its place, so the result stays a file
// directly inside the folder.
TEST(DownloadHandler, PutsTheProposedNameIntoTheDownloadsFolder) {
    const sorvel::DownloadHandler handler(path("/home/student/Downloads"));
    struct Case {
        path proposed;
        path expected;
    };
    const std::vector<Case> cases = {
        {"/home/student/Downloads/report.pdf", "/home/student/Downloads/report.pdf"},
        {"/tmp/elsewhere/report.pdf", "/home/student/Downloads/report.pdf"},
        {"report.pdf", "/home/student/Downloads/report.pdf"},
        {"/a/b/../tricky name (1).tar.gz", "/home/student/Downloads/tricky name (1).tar.gz"},
        {"", "/home/student/Downloads/tavrin-file"},
        {"/", "/home/student/Downloads/tavrin-file"},
        {"/home/student/Downloads/", "/home/student/Downloads/tavrin-file"},
        {"/home/student/Downloads/..", "/home/student/Downloads/tavrin-file"},
        {"..", "/home/student/Downloads/tavrin-file"},
        {"/home/student/Downloads/.", "/home/student/Downloads/tavrin-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        RecordingWebview webview;
        // The event refers to this variable and the handler writes the new path through it, so
        // each row needs a copy that may change.
        path destination = c.proposed;
        EXPECT_TRUE(handler(webview, shell::DownloadRequested{"https://tavrinai.com/f", destination}));
        EXPECT_EQ(shown(destination), shown(c.expected));
        // Exactly one toast per request, with the same text whatever the name was.
        EXPECT_EQ(webview.scripts, std::vector<std::string>{started});
    }
}

TEST(DownloadHandler, JoinsWithOneSeparatorWhenTheFolderEndsInOne) {
    const sorvel::DownloadHandler handler(path("/home/student/Downloads/"));
    RecordingWebview webview;
    path destination = "/x/report.pdf";
    handler(webview, shell::DownloadRequested{"u", destination});
    EXPECT_EQ(shown(destination), "/home/student/Downloads/report.pdf");
}

// With no folder to join to, even proposals that would otherwise get the fallback name, such as ""
// and "/x/..", are left alone. The toast still appears.
TEST(DownloadHandler, WithoutAFolderLeavesTheProposalExactlyAsItWas) {
    const sorvel::DownloadHandler handler(std::nullopt);
    for (const path& proposed : {path("/home/student/report.pdf"), path(""), path("/x/..")}) {
        RecordingWebview webview;
        path destination = proposed;
        EXPECT_TRUE(handler(webview, shell::DownloadRequested{"u", destination}));
        // Compares the raw text, because path equality goes by components and would overlook a
        // doubled separator.
        EXPECT_EQ(destination.native(), proposed.native());
        EXPECT_EQ(webview.scripts, std::vector<std::string>{started});
    }
}

// Failure comes first, even for a file marked as kept elsewhere. A success kept elsewhere shows
// its whole path, any other success only the file name. Without a path, or with one that ends in a
// separator, the saved prefix stands alone.
TEST(DownloadHandler, ShowsTheSavedNameOrTheFailure) {
    const sorvel::DownloadHandler handler(path("/home/student/Downloads"));
    const std::string saved(sorvel::texts::download_saved_prefix);
    const std::string failed(sorvel::texts::download_failed);
    const std::string kept(sorvel::texts::download_kept_elsewhere_prefix);
    struct Case {
        std::optional<path> saved;
        bool success;
        std::string message;
        bool kept_elsewhere = false;
    };
    // Not const, since one more row is added below on systems with byte paths.
    std::vector<Case> cases = {
        {path("/home/student/Downloads/report (1).pdf"), true, saved + "report (1).pdf"},
        {utf8_path("/home/student/Downloads/\xD9\x85\xD9\x84\xD9\x81.txt"), true,
         saved + "\xD9\x85\xD9\x84\xD9\x81.txt"},
        {path("/d/say \"hi\".txt"), true, saved + "say \"hi\".txt"},
        {std::nullopt, true, saved},
        {path("/home/student/Downloads/"), true, saved},
        {path("/home/student/Downloads/report.pdf"), false, failed},
        {std::nullopt, false, failed},
        // Kept outside its place: the whole path, since the name alone would
        // send the student to the Downloads folder.
        {path("/home/student/Downloads/.sorvel-download-7/report.pdf"), true,
         kept + "/home/student/Downloads/.sorvel-download-7/report.pdf", true},
        {utf8_path("/d/.s/\xD9\x85\xD9\x84\xD9\x81.txt"), true, kept + "/d/.s/\xD9\x85\xD9\x84\xD9\x81.txt", true},
        {path("/d/.s/report.pdf"), false, failed, true},
        {std::nullopt, true, saved, true},
    };
    // Only a system whose paths are bytes can name a file with bytes that
    // are not UTF-8.
    if constexpr (std::is_same_v<path::value_type, char>)
        cases.push_back({path("/d/bad\xFF.bin"), true, saved + "bad\xEF\xBF\xBD.bin"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RecordingWebview webview;
        EXPECT_TRUE(handler(webview, shell::DownloadFinished{"u", c.saved, c.success, c.kept_elsewhere}));
        // The expected script goes through toast_call, whose quoting has its own test, so these
        // rows check only which message is chosen.
        EXPECT_EQ(webview.scripts, std::vector<std::string>{sorvel::toast_call(c.message)});
    }
}

// A toast that cannot be shown must not change the handler's answer or keep it from setting the
// destination: /x/a.pdf still becomes /d/a.pdf.
TEST(DownloadHandler, AnswersYesWhenThePageCannotShowTheToast) {
    const sorvel::DownloadHandler handler(path("/d"));
    RecordingWebview webview;
    webview.refuse = true;
    path destination = "/x/a.pdf";
    EXPECT_TRUE(handler(webview, shell::DownloadRequested{"u", destination}));
    EXPECT_EQ(shown(destination), "/d/a.pdf");
    EXPECT_TRUE(handler(webview, shell::DownloadFinished{"u", path("/d/a.pdf"), true}));
    // One attempt for the request and one for the finish: the first refusal does not stop the
    // second toast from being tried.
    EXPECT_EQ(webview.scripts.size(), 2u);
}

}   // namespace
