// Every embedded file the program names is really in the executable, and
// the connecting page is the one the portal's owners wrote, byte for byte.

#include "packaged_context.hpp"
#include "portal.hpp"
#include "resource_paths.hpp"

#include <shell/platform.hpp>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Holds the connecting page in three forms against each other: text assembled here, the file in
// the source tree and the resource inside the executable. The assembled text is the yardstick, and
// the two readers return an empty string when they find nothing, so a missing page fails a
// comparison instead of crashing. The remaining tests load the window icons and check the
// identity, icon count and page table of the packaged context.
constexpr std::string_view default_portal_url = "https://tavrinai.com/sorvel/?app=1";
constexpr std::string_view ellipsis = "\u2026";

// The connecting page for one portal address, written out line by line.
std::string expected_page(std::string_view portal_url) {
    // The first literal is wrapped in a string so that the address can be appended with plus. The
    // text has four CR LF pairs, the number the well-formedness test counts.
    return std::string("<!doctype html><html lang=\"ar\" dir=\"rtl\"><meta charset=\"utf-8\">"
                       "<title>سورفل الطالب التعليمية</title>\r\n"
                       "<body style=\"margin:0;height:100vh;display:grid;place-items:center;background:#14215C;"
                       "color:#fff;font-family:Tahoma,sans-serif;text-align:center\">\r\n"
                       "<div><h2>سورفل الطالب التعليمية</h2><p>جاري الاتصال\u2026 تأكد من الإنترنت</p></div>\r\n"
                       "<script>location.replace(\"") +
           std::string(portal_url) + "\")</script></body></html>\r\n";
}

std::string committed_page() {
    // Not found through __FILE__: the build keeps the source folder's name out of it.
    const auto path = std::filesystem::path(SORVEL_DIST_DIR) / "index.html";
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string embedded_page() {
    // The lookup hands over a reference, which is released below once the bytes are copied.
    GBytes* bytes = g_resources_lookup_data(std::string(sorvel::resource_paths::connecting_page).c_str(),
                                            G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (bytes == nullptr)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Copies by explicit size before the release, because the data pointer belongs to the bytes
    // object.
    std::string page(data, size);
    g_bytes_unref(bytes);
    return page;
}

std::string between(const std::string& text, std::string_view open, std::string_view close) {
    const auto start = text.find(open);
    // The result names the missing tag, so a page lacking both title and heading yields two
    // different strings and still fails the equality check.
    if (start == std::string::npos)
        return "<missing " + std::string(open) + ">";
    const auto end = text.find(close, start + open.size());
    // In "<title>ab</title>" start is 0, the tag is 7 long and end is 9, leaving 2 characters.
    return text.substr(start + open.size(), end - start - open.size());
}

std::size_t count(const std::string& text, std::string_view part) {
    std::size_t found = 0;
    // Continues after each match, so overlapping matches are not counted. The part must not be
    // empty, or the search would stay in one place for ever.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

TEST(ConnectingPage, CommittedAndEmbeddedPagesAreWellFormed) {
    const std::pair<std::string_view, std::string> pages[] = {
        {"dist/index.html", committed_page()},
        {"embedded page", embedded_page()},
    };
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(page.empty());
        EXPECT_FALSE(page.starts_with("\xEF\xBB\xBF")) << "no byte order mark";
        EXPECT_TRUE(page.ends_with("</html>\r\n"));
        // The three equal counts work together: four pairs, four LF and four CR leave no room for
        // a stray one of either.
        EXPECT_EQ(count(page, "\r\n"), 4u);
        EXPECT_EQ(count(page, "\n"), 4u) << "every line ends in CR LF";
        EXPECT_EQ(count(page, "\r"), 4u);
        EXPECT_EQ(count(page, ellipsis), 1u);
        // With the count above also 1, the sole ellipsis must be followed by a space.
        EXPECT_EQ(count(page, std::string(ellipsis) + " "), 1u);
        EXPECT_EQ(between(page, "<title>", "</title>"), between(page, "<h2>", "</h2>"));
    }
}

TEST(ConnectingPage, CommittedFileIsThePageForTheDefaultPortal) {
    // Uses the fixed default address, not the build's own, so it holds for a build that serves
    // another portal.
    EXPECT_EQ(committed_page(), expected_page(default_portal_url));
}

TEST(ConnectingPage, EmbeddedPageForwardsToThisBuildsPortal) {
    const std::string page = embedded_page();
    EXPECT_EQ(page, expected_page(sorvel::PORTAL_URL));
    EXPECT_TRUE(page.ends_with("<script>location.replace(\"" + std::string(sorvel::PORTAL_URL) +
                               "\")</script></body></html>\r\n"));
    // A build for another portal embeds a different address, so its page cannot equal the
    // committed file.
    if (sorvel::PORTAL_URL == default_portal_url) {
        EXPECT_EQ(page, committed_page()) << "the default build's page is the committed dist/index.html";
    }
}

TEST(Resources, EveryWindowIconResolvesToASquareImage) {
    for (std::string_view path : sorvel::resource_paths::window_icons) {
        // Loads one path at a time, so a failure can be pinned to its icon.
        const std::vector<shell::Icon> icon = shell::load_default_window_icon(std::array{path});
        ASSERT_EQ(icon.size(), 1u) << path;
        EXPECT_GT(icon.front().width, 0) << path;
        EXPECT_EQ(icon.front().width, icon.front().height) << path;
        // Four bytes per pixel: a 32 by 32 icon needs 4096.
        EXPECT_EQ(icon.front().rgba.size(), static_cast<std::size_t>(icon.front().width * icon.front().height * 4));
    }
}

TEST(Resources, AMissingIconIsLeftOutNotACrash) {
    // The missing path comes first, so the result shows that loading carries on past it.
    const std::string_view paths[] = {"/com/tavrinai/sorvel/icons/missing.png", sorvel::resource_paths::icon_32};
    const std::vector<shell::Icon> icon = shell::load_default_window_icon(paths);
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon.front().width, 32);
}

TEST(PackagedContext, CarriesTheIdentityAndTheIcons) {
    shell::Context context = sorvel::packaged_context();
    EXPECT_EQ(context.identity.product_name, "Sorvel");
    EXPECT_EQ(context.identity.version, "1.0.2");
    EXPECT_EQ(context.identity.identifier, "com.tavrinai.sorvel");
    EXPECT_EQ(context.identity.package_name, "sorvel-desktop");
    EXPECT_EQ(context.identity.authors, "");
    EXPECT_EQ(context.identity.description, "");
    // Icons that fail to load are left out, so a shorter list reveals one.
    EXPECT_EQ(context.default_window_icon.size(), sorvel::resource_paths::window_icons.size());
}

TEST(PackagedContext, ServesTheConnectingPageAtTheRootAndIndexOnly) {
    const shell::PageTable expected{
        {"/", std::string(sorvel::resource_paths::connecting_page)},
        {"/index.html", std::string(sorvel::resource_paths::connecting_page)},
    };
    // Compares whole tables, so an extra path fails as well as a missing one.
    EXPECT_EQ(sorvel::packaged_context().pages, expected);
}

}   // namespace
