// The GTK window's one tracker of its main frame's document, followed through
// the steps the engine reports: what every feature reads from it afterwards.

#include "current_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::gtk::CurrentDocument;
using shell::gtk::LoadStep;

// One call of follow(): the step and the address handed over with it. The rows for a failed load
// and an ended page process pass an empty address, so the tracker has to settle those from what it
// already holds.
struct Step {
    LoadStep step;
    std::string address;
};

// The three expectations describe the state after the last step; nothing is checked between steps.
struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string committed;   // what the window shows
    std::string kept;        // the same when the window keeps it, empty otherwise
    std::string loading;     // the main-frame load on its way
};

CurrentDocument portal_window() {
    return CurrentDocument([](const url::Url& address) {
        return address.hostname_view() == "portal.example" || address.scheme() == "sorvel";
    });
}

// Some rows commit without a started step before it, so a commit must be enough on its own to set
// the document. Port 99999 is above 65535, which makes the parser refuse that address while the
// committed text still shows it unchanged.
TEST(CurrentDocument, FollowsTheMainFramesLoads) {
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
        // A new tracker for each row, since follow() changes its state and one row's document
        // would leak into the next.
        CurrentDocument document = portal_window();
        for (const Step& step : c.steps)
            document.follow(step.step, step.address);
        EXPECT_EQ(document.committed_address(), c.committed) << c.what;
        // Nothing kept is written as an empty string, so the pointer-like result is tested before
        // it is read.
        EXPECT_EQ(document.kept_document() ? document.kept_document()->href() : "", c.kept) << c.what;
        EXPECT_EQ(document.loading_address(), c.loading) << c.what;
    }
}

// With a default-constructed rule the committed address is still followed, but neither the
// document nor a direct question to kept() yields one, even for an address that portal_window()
// would keep.
TEST(CurrentDocument, AWindowThatKeepsNothingKeepsNoDocument) {
    CurrentDocument document{shell::KeepsAddress()};
    document.follow(LoadStep::committed, "https://portal.example/");
    EXPECT_EQ(document.committed_address(), "https://portal.example/");
    EXPECT_FALSE(document.kept_document());
    EXPECT_FALSE(document.kept("https://portal.example/"));
}

}   // namespace
