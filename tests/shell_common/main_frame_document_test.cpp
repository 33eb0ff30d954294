// The window's one tracker of its main frame's document, followed through
// the steps the engine reports: what every feature reads from it afterwards.

#include "common/main_frame_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::LoadStep;
using shell::MainFrameDocument;

struct Step {
    LoadStep step;
    std::string address;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string committed;   // what the window shows
    std::string kept;        // the same when the window keeps it, empty otherwise
    std::string loading;     // the main-frame load on its way
};

MainFrameDocument portal_window() {
    return MainFrameDocument([](const url::Url& address) {
        return address.hostname_view() == "portal.example" || address.scheme() == "sorvel";
    });
}

TEST(MainFrameDocument, FollowsTheMainFramesLoads) {
    const std::string portal = "https://portal.example/";
    const std::string login = "https://portal.example/login";
    const std::string outside = "https://outside.example/";
    const std::vector<Case> cases = {
        {"nothing yet", {}, "", "", ""},
        {"a load on its way", {{LoadStep::started, portal}}, "", "", portal},
        {"redirected", {{LoadStep::started, portal}, {LoadStep::redirected, outside}}, "", "", outside},
        {"committed", {{LoadStep::started, portal}, {LoadStep::committed, portal}}, portal, portal, ""},
        {"finished",
         {{LoadStep::started, portal}, {LoadStep::committed, portal}, {LoadStep::finished, portal}},
         portal,
         portal,
         ""},
        {"an outside document is not kept",
         {{LoadStep::committed, portal}, {LoadStep::started, outside}, {LoadStep::committed, outside}},
         outside,
         "",
         ""},
        {"the next load leaves the document as it is",
         {{LoadStep::committed, portal}, {LoadStep::started, login}},
         portal,
         portal,
         login},
        {"a failed load ends, the document stays",
         {{LoadStep::committed, portal}, {LoadStep::started, login}, {LoadStep::failed, ""}},
         portal,
         portal,
         ""},
        {"the page's process ends the load on its way",
         {{LoadStep::committed, portal}, {LoadStep::started, login}, {LoadStep::page_process_ended, ""}},
         portal,
         portal,
         ""},
        {"an address the parser refuses is not kept",
         {{LoadStep::committed, portal}, {LoadStep::committed, "https://portal.example:99999/"}},
         "https://portal.example:99999/",
         "",
         ""},
        {"a kept address of another scheme is no web document",
         {{LoadStep::committed, "sorvel://localhost/"}},
         "sorvel://localhost/",
         "",
         ""},
    };
    for (const Case& c : cases) {
        MainFrameDocument document = portal_window();
        for (const Step& step : c.steps)
            document.follow(step.step, step.address);
        EXPECT_EQ(document.committed_address(), c.committed) << c.what;
        EXPECT_EQ(document.kept_document() ? document.kept_document()->href() : "", c.kept) << c.what;
        EXPECT_EQ(document.loading_address(), c.loading) << c.what;
    }
}

// How a load the engine ended as aborted stands, after what the window saw
// of it: only one that nothing explains may be a download told of later.
TEST(MainFrameDocument, TellsWhyALoadWasAborted) {
    const std::string portal = "https://portal.example/";
    const std::string file = "https://portal.example/report.pdf";
    enum Mark { handed_elsewhere, download_of_it, other_download };
    struct AbortedCase {
        const char* what;
        std::vector<Step> steps;
        std::vector<Mark> marks;
        shell::AbortedLoad expected;
    };
    const std::vector<AbortedCase> cases = {
        {"nothing explains it", {{LoadStep::started, file}}, {}, shell::AbortedLoad::may_be_download},
        {"handed to another application",
         {{LoadStep::started, file}},
         {handed_elsewhere},
         shell::AbortedLoad::windows_own},
        {"its answer became a download",
         {{LoadStep::started, file}},
         {download_of_it},
         shell::AbortedLoad::windows_own},
        {"a download of another address",
         {{LoadStep::started, file}},
         {other_download},
         shell::AbortedLoad::may_be_download},
        {"its own document was up (window.stop())",
         {{LoadStep::started, portal}, {LoadStep::committed, portal}},
         {},
         shell::AbortedLoad::windows_own},
        {"only the engine's error page was up",
         {{LoadStep::started, portal}, {LoadStep::error_page_committed, ""}},
         {},
         shell::AbortedLoad::may_be_download},
        {"a mark of the load before does not carry over",
         {{LoadStep::started, portal},
          {LoadStep::committed, portal},
          {LoadStep::finished, portal},
          {LoadStep::started, file}},
         {},
         shell::AbortedLoad::may_be_download},
    };
    for (const AbortedCase& c : cases) {
        MainFrameDocument document = portal_window();
        for (const Step& step : c.steps)
            document.follow(step.step, step.address);
        for (Mark mark : c.marks) {
            if (mark == handed_elsewhere)
                document.load_handed_elsewhere();
            else
                document.download_started(mark == download_of_it ? file : "https://portal.example/other.pdf");
        }
        EXPECT_EQ(document.end_aborted(), c.expected) << c.what;
        EXPECT_EQ(document.load_under_way(), "") << c.what;
    }
}

TEST(MainFrameDocument, AnAbortedLoadWaitsForItsDownloadOnce) {
    const std::string file = "https://portal.example/report.pdf";
    MainFrameDocument document = portal_window();
    document.follow(LoadStep::started, file);
    ASSERT_EQ(document.end_aborted(), shell::AbortedLoad::may_be_download);
    EXPECT_EQ(document.download_started("https://portal.example/other.pdf"), shell::DownloadOfLoad::none);
    EXPECT_EQ(document.download_started(file), shell::DownloadOfLoad::aborted_load);
    EXPECT_EQ(document.download_started(file), shell::DownloadOfLoad::none);

    // A newer load overtakes the wait.
    document.follow(LoadStep::started, file);
    document.end_aborted();
    document.follow(LoadStep::started, "https://portal.example/");
    EXPECT_EQ(document.download_started(file), shell::DownloadOfLoad::none);
}

// What a web view made again loads: the last address that finished loading.
TEST(MainFrameDocument, RemembersTheLastLoadedAddress) {
    MainFrameDocument document([](const url::Url&) { return true; }, "https://sorvel.localhost/");
    EXPECT_EQ(document.last_loaded_address(), "https://sorvel.localhost/");
    document.follow(LoadStep::started, "https://portal.example/");
    document.follow(LoadStep::failed, "");
    EXPECT_EQ(document.last_loaded_address(), "https://sorvel.localhost/");
    document.follow(LoadStep::started, "https://portal.example/");
    EXPECT_EQ(document.load_under_way(), "https://portal.example/");
    document.follow(LoadStep::committed, "https://portal.example/");
    EXPECT_EQ(document.load_under_way(), "https://portal.example/") << "under way until it ends";
    EXPECT_EQ(document.loading_address(), "");
    document.follow(LoadStep::finished, "https://portal.example/");
    EXPECT_EQ(document.last_loaded_address(), "https://portal.example/");
    EXPECT_EQ(document.load_under_way(), "");
}

TEST(MainFrameDocument, AWindowThatKeepsNothingKeepsNoDocument) {
    MainFrameDocument document{shell::KeepsAddress()};
    document.follow(LoadStep::committed, "https://portal.example/");
    EXPECT_EQ(document.committed_address(), "https://portal.example/");
    EXPECT_FALSE(document.kept_document());
    EXPECT_FALSE(document.kept("https://portal.example/"));
}

}   // namespace
