// The set-up step, run against a shell that records what it was asked for.

#include "connecting_page.hpp"
#include "main_window.hpp"
#include "navigation_policy.hpp"
#include "portal.hpp"
#include "texts.hpp"

#include "common/address_road.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Plays the shell for sorvel::set_up_main_window: a test sets the two optional fields beforehand
// to choose how each call answers, then reads `built` to see which windows were requested. No real
// window is opened.
class RecordingApplication final : public shell::Application {
  public:
    // While this is empty, downloads_dir() answers with an error, so a test that leaves it alone
    // exercises the failing path.
    std::optional<std::filesystem::path> downloads;
    // When set, build_window() returns this error before it records anything, so `built` stays
    // empty.
    std::optional<shell::Error> refuse_build;
    std::vector<shell::WindowDescription> built;

    shell::Result<std::filesystem::path> downloads_dir() override {
        if (downloads)
            return *downloads;
        return shell::Error{"not configured"};
    }
    shell::Result<shell::WindowHandle> build_window(shell::WindowDescription description) override {
        if (refuse_build)
            return *refuse_build;
        // The description is moved into the list first, so the label for the handle has to be read
        // from built.back(); the parameter has been moved from by then.
        built.push_back(std::move(description));
        return shell::WindowHandle{built.back().label};
    }
};

// Checks every property against the one recorded description. The expected first address depends
// on opens_on_connecting_page, so the same test holds for builds that start on the connecting page
// and for those that start on the portal.
TEST(SetUpMainWindow, DescribesTheMainWindowOpeningOnTheConnectingPage) {
    RecordingApplication app;
    app.downloads = "/home/student/Downloads";
    ASSERT_TRUE(sorvel::set_up_main_window(app).ok());
    ASSERT_EQ(app.built.size(), 1u);
    // This refers into app.built, so building another window through `app` could reallocate the
    // vector and leave the reference dangling.
    const shell::WindowDescription& window = app.built.front();
    EXPECT_EQ(window.label, "main");
    // The connecting page of the shell's local origin, which forwards to
    // the portal; the navigation check lets it in like any first address.
    EXPECT_EQ(window.first_address.href(),
              sorvel::opens_on_connecting_page ? sorvel::CONNECTING_PAGE_URL : sorvel::PORTAL_URL);
    EXPECT_EQ(sorvel::is_local_origin(window.first_address), sorvel::opens_on_connecting_page);
    // The allow-list has to be present before road_of and keeps_address_of are asked about it
    // below; ASSERT ends the test here otherwise.
    ASSERT_TRUE(window.allowed_hosts);
    EXPECT_EQ(shell::road_of(window.allowed_hosts, window.first_address), shell::Road::window);
    EXPECT_EQ(window.title, sorvel::texts::window_title);
    ASSERT_TRUE(window.inner_size.has_value());
    EXPECT_EQ(window.inner_size->width, 1280);
    EXPECT_EQ(window.inner_size->height, 800);
    EXPECT_EQ(window.min_inner_width, 900);
    EXPECT_EQ(window.min_inner_height, 600);
    EXPECT_TRUE(window.centred);
    // The shell's own question about addresses follows the same allow-list.
    const shell::KeepsAddress keeps = shell::keeps_address_of(window.allowed_hosts);
    ASSERT_TRUE(keeps);
    EXPECT_TRUE(keeps(*sorvel::parse_portal_url()));
    EXPECT_TRUE(keeps(*url::parse("https://accounts.google.com/signin")));
    EXPECT_FALSE(keeps(*url::parse("https://example.com/")));
}

// `downloads` stays unset, so downloads_dir() fails; set-up must still succeed and build exactly
// one window.
TEST(SetUpMainWindow, GoesOnWithoutADownloadsFolder) {
    RecordingApplication app;
    EXPECT_TRUE(sorvel::set_up_main_window(app).ok());
    EXPECT_EQ(app.built.size(), 1u);
}

TEST(SetUpMainWindow, ReturnsTheShellsBuildErrorUnchanged) {
    RecordingApplication app;
    app.refuse_build = shell::Error{"a window with the label \"main\" exists already"};
    shell::Status status = sorvel::set_up_main_window(app);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().description, app.refuse_build->description);
}

// Exactly the shell's own origin is let through; the same host with another
// scheme, port or user information, or a host around it, is another origin.
TEST(LocalOrigin, OnlyTheShellsOwnOrigin) {
    const std::string origin =
        std::string(sorvel::LOCAL_ORIGIN_SCHEME) + "://" + std::string(sorvel::LOCAL_ORIGIN_HOST);
    const std::string host(sorvel::LOCAL_ORIGIN_HOST);
    struct Case {
        std::string address;
        bool local;
    };
    const Case cases[] = {
        {origin + "/", true},
        {origin + "/index.html", true},
        {origin + "/__tv/unreachable?x", true},
        {origin + ":8443/", false},
        {std::string(sorvel::LOCAL_ORIGIN_SCHEME) + "://user@" + host + "/", false},
        {std::string(sorvel::LOCAL_ORIGIN_SCHEME) + "://user:pw@" + host + "/", false},
        {std::string(sorvel::LOCAL_ORIGIN_SCHEME) + "://evil." + host + "/", false},
        {std::string(sorvel::LOCAL_ORIGIN_SCHEME) + "://" + host + ".evil.example/", false},
        {"http://" + host + "/", false},
        {"https://" + host + ":444/", false},
        {"ftp://" + host + "/", false},
        {std::string(sorvel::PORTAL_URL), false},
    };
    for (const Case& c : cases) {
        std::optional<url::Url> parsed = url::parse(c.address);
        // An address that does not parse ends the test instead of passing as "not local", whereas
        // a wrong answer on the next line is reported and the remaining rows still run.
        ASSERT_TRUE(parsed.has_value()) << c.address;
        EXPECT_EQ(sorvel::is_local_origin(*parsed), c.local) << c.address;
    }
}

// An address without an explicit port, user name or fragment yields empty strings for them, while
// search() keeps its leading question mark, as in "?app=1".
TEST(Portal, StartAddressParsesIntoItsParts) {
    auto portal = sorvel::parse_portal_url();
    ASSERT_TRUE(portal.has_value());
    EXPECT_EQ(portal->scheme(), "https");
    EXPECT_EQ(portal->hostname(), sorvel::PORTAL_HOST);
    EXPECT_EQ(portal->port(), "");
    EXPECT_EQ(portal->username(), "");
    EXPECT_EQ(portal->pathname(), "/sorvel/");
    EXPECT_EQ(portal->search(), "?app=1");
    EXPECT_EQ(portal->hash(), "");
}

// Spelled as bytes, so the comparison does not depend on the source file's encoding; the em dash
// U+2014, for instance, is E2 80 94. The space before "AI" also ends the last hex escape, which
// would otherwise take in the "A" as a further digit.
TEST(Texts, WindowTitleIsTheExactUtf8Text) {
    // Product, "student", "educational", em dash, maker, "AI".
    EXPECT_EQ(sorvel::texts::window_title,
              "\xD8\xB3\xD9\x88\xD8\xB1\xD9\x81\xD9\x84 \xD8\xA7\xD9\x84\xD8\xB7\xD8\xA7\xD9\x84\xD8\xA8 "
              "\xD8\xA7\xD9\x84\xD8\xAA\xD8\xB9\xD9\x84\xD9\x8A\xD9\x85\xD9\x8A\xD8\xA9 \xE2\x80\x94 "
              "\xD8\xAA\xD8\xA7\xD9\x81\xD8\xB1\xD9\x8A\xD9\x86 AI");
}

}   // namespace
