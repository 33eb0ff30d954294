// The packaged pages of each backend's local origin: which addresses they
// answer, and so which documents count as a packaged page. The engines hand
// over their own serializations; anything but the bare origin with a path of
// the table, as sent, is not ours.

#include "common/local_pages.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view linux_origin = "sorvel://localhost";
constexpr std::string_view windows_origin = "https://sorvel.localhost";
constexpr std::string_view page = "/pages/index.html";

// The program's own table: the connecting page at "/" and "/index.html".
const shell::PageTable connecting_pages{{"/", std::string(page)}, {"/index.html", std::string(page)}};
constexpr std::nullopt_t none = std::nullopt;

struct Case {
    std::string_view origin;
    std::string_view address;
    std::optional<std::string_view> resource;
};

void expect_answers(const shell::PageTable& pages, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::optional<std::string> resource = shell::packaged_page_resource(pages, c.origin, c.address);
        EXPECT_EQ(resource, c.resource) << c.origin << " " << c.address;
        EXPECT_EQ(shell::is_packaged_page(pages, c.origin, c.address), c.resource.has_value())
            << c.origin << " " << c.address;
    }
}

TEST(LocalPages, TheConnectingPageAndNothingElseOfEitherOrigin) {
    const std::vector<Case> cases = {
        // The connecting page, whatever its query or fragment.
        {linux_origin, "sorvel://localhost/", page},
        {linux_origin, "sorvel://localhost/index.html", page},
        {linux_origin, "sorvel://localhost/?x=1", page},
        {linux_origin, "sorvel://localhost/index.html#top", page},
        {windows_origin, "https://sorvel.localhost/", page},
        {windows_origin, "https://sorvel.localhost/index.html", page},
        {windows_origin, "https://sorvel.localhost/index.html?from=test", page},
        // Our parser reads the address as the engine would: dot segments
        // resolved, a special scheme's host lower-cased.
        {linux_origin, "sorvel://localhost/./index.html", page},
        {windows_origin, "https://sorvel.localhost/../index.html", page},
        {windows_origin, "https://SORVEL.LOCALHOST/index.html", page},
        // Another port or user name is another origin.
        {linux_origin, "sorvel://localhost:8443/index.html", none},
        {linux_origin, "sorvel://user@localhost/", none},
        {windows_origin, "https://sorvel.localhost:8443/index.html", none},
        {windows_origin, "https://user@sorvel.localhost/index.html", none},
        {windows_origin, "https://user:secret@sorvel.localhost/", none},
        // Another scheme, host or subdomain; the other backend's origin.
        {linux_origin, "https://sorvel.localhost/", none},
        {windows_origin, "sorvel://localhost/", none},
        {windows_origin, "http://sorvel.localhost/", none},
        {linux_origin, "sorvel://localhostx/", none},
        {linux_origin, "sorvel://a.localhost/", none},
        {linux_origin, "sorvel://LOCALHOST/index.html", none},   // an opaque host keeps its case
        {windows_origin, "https://other.localhost/index.html", none},
        {windows_origin, "https://a.sorvel.localhost/", none},
        {windows_origin, "https://sorvel.localhost.example/", none},
        // A path not in the table: the origin answers it with 404.
        {linux_origin, "sorvel://localhost", none},
        {linux_origin, "sorvel://localhost/other.html", none},
        {linux_origin, "sorvel://localhost/index.html/", none},
        {linux_origin, "sorvel://localhost//index.html", none},
        {linux_origin, "sorvel://localhost/INDEX.HTML", none},
        {windows_origin, "https://sorvel.localhost/other.html", none},
        // The path as sent, never decoded.
        {linux_origin, "sorvel://localhost/%69ndex.html", none},
        {windows_origin, "https://sorvel.localhost/%69ndex.html", none},
        {windows_origin, "https://sorvel.localhost/index.html%00", none},
        // The shell's own page for an unreachable address.
        {linux_origin, "sorvel://localhost/__tv/unreachable?kind=dns&to=https%3A%2F%2Ftavrinai.com%2F", none},
        {windows_origin, "https://sorvel.localhost/__tv/unreachable?kind=dns&to=https%3A%2F%2Ftavrinai.com%2F", none},
        // Not an address at all.
        {linux_origin, "", none},
        {windows_origin, "https://sorvel.localhost:99999/", none},
    };
    expect_answers(connecting_pages, cases);
}

TEST(LocalPages, OnlyTheTableNamesThePages) {
    expect_answers({},
                   {{linux_origin, "sorvel://localhost/", none}, {windows_origin, "https://sorvel.localhost/", none}});
    // Each path answers with its own resource; the shell's page keeps its
    // path even when the table names it.
    const shell::PageTable pages{{"/about.html", "/pages/about.html"}, {"/__tv/unreachable", "/pages/index.html"}};
    const std::vector<Case> cases = {
        {linux_origin, "sorvel://localhost/about.html", "/pages/about.html"},
        {windows_origin, "https://sorvel.localhost/about.html?x", "/pages/about.html"},
        {linux_origin, "sorvel://localhost/", none},
        {linux_origin, "sorvel://localhost/__tv/unreachable", none},
        {windows_origin, "https://sorvel.localhost/__tv/unreachable?kind=dns&to=https%3A%2F%2Fa.example%2F", none},
    };
    expect_answers(pages, cases);
}

// A window shows the stand-in when it opens on the connecting page or on the
// web, on either backend; on anything else nothing would take it away.
TEST(LocalPages, AWindowOpensBehindTheStandInOnAPackagedPageOrTheWeb) {
    const struct {
        std::string_view origin;
        std::string_view first_address;
        bool stand_in;
    } cases[] = {
        {linux_origin, "sorvel://localhost/", true},
        {windows_origin, "https://sorvel.localhost/", true},
        {linux_origin, "https://tavrinai.com/sorvel/?app=1", true},
        {windows_origin, "http://127.0.0.1:47613/sorvel/", true},
        {linux_origin, "sorvel://localhost/other.html", false},
        {linux_origin, "about:blank", false},
        {windows_origin, "file:///C:/page.html", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::opens_behind_stand_in(connecting_pages, c.origin, c.first_address), c.stand_in)
            << c.origin << " " << c.first_address;
}

}   // namespace
