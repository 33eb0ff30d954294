// The rules of an engine that tells enough: when a body counts as whole, and
// when a download counts as a drive-by download.

#include "common/download_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
        EXPECT_EQ(shell::body_complete(c.announced, c.received, c.encoding), c.complete)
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
        EXPECT_EQ(shell::is_drive_by({.address = c.address,
                                      .page_address = page,
                                      .allowed_hosts = &allowed,
                                      .main_frame_response = c.main_frame_response,
                                      .user_gesture = c.user_gesture}),
                  c.drive_by)
            << c.address;
    // Without a list, only the page's own host counts; before any page has
    // been shown, nothing does.
    EXPECT_TRUE(shell::is_drive_by({.address = "https://www.portal.example/x", .page_address = page}));
    EXPECT_FALSE(shell::is_drive_by({.address = "https://portal.example/x", .page_address = page}));
    EXPECT_TRUE(shell::is_drive_by({.address = "https://portal.example/x", .page_address = ""}));
}

}   // namespace
