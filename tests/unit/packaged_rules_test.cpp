// The navigation rules the build compiled travel with the program, and a
// very first start's cache folder seeded with them loads with this engine,
// so the rules need no compiling; rules of other hosts are never seeded.

#include "main_frame_rules.hpp"
#include "navigation_policy.hpp"
#include "packaged_context.hpp"
#include "packaged_rules.hpp"

#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using shell::gtk::GBytesPtr;
using shell::gtk::PackagedRules;

struct Load {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool loaded = false;
};

// Loads the rules named `identifier` from `folder`, as the window does.
bool loads(const fs::path& folder, const std::string& identifier) {
    Load load;
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    webkit_user_content_filter_store_load(
        store, identifier.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<Load*>(data);
            WebKitUserContentFilter* filter =
                webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
            pending->loaded = filter != nullptr;
            if (filter)
                webkit_user_content_filter_unref(filter);
            g_main_loop_quit(pending->loop);
        },
        &load);
    g_main_loop_run(load.loop);
    g_main_loop_unref(load.loop);
    g_object_unref(store);
    return load.loaded;
}

class PackagedRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gchar* made = g_dir_make_tmp("sorvel-rules-test-XXXXXX", nullptr);
        ASSERT_NE(made, nullptr);
        folder_ = fs::path(made) / "content-rules";   // not there yet, as on a first start
        root_ = made;
        g_free(made);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_, folder_;
    const std::string identifier_ =
        shell::gtk::main_frame_rules_identifier(shell::gtk::main_frame_rules(sorvel::navigation_allowed_hosts()));
};

TEST_F(PackagedRulesTest, AFirstStartsFolderSeededWithThemLoadsTheProgramsRules) {
    std::optional<PackagedRules> packaged =
        shell::gtk::find_packaged_rules(sorvel::packaged_context().compiled_navigation_rules);
    ASSERT_TRUE(packaged) << "the program carries no compiled rules";
    EXPECT_FALSE(loads(folder_, identifier_)) << "an empty folder already holds the rules";
    ASSERT_TRUE(shell::gtk::seed_rules_folder(folder_.string(), identifier_, *packaged));
    EXPECT_EQ(fs::status(folder_ / packaged->file_name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(loads(folder_, identifier_));
}

TEST_F(PackagedRulesTest, RulesOfOtherHostsAndOddNamesAreNotSeeded) {
    std::optional<PackagedRules> packaged =
        shell::gtk::find_packaged_rules(sorvel::packaged_context().compiled_navigation_rules);
    ASSERT_TRUE(packaged);
    EXPECT_FALSE(shell::gtk::seed_rules_folder(folder_.string(), "main-frame-rules-0000000000000000", *packaged));
    PackagedRules escaping{"../" + packaged->file_name, GBytesPtr(g_bytes_ref(packaged->compiled.get()))};
    EXPECT_FALSE(shell::gtk::seed_rules_folder(folder_.string(), identifier_, escaping));
    EXPECT_FALSE(fs::exists(folder_));
    EXPECT_FALSE(shell::gtk::find_packaged_rules("/com/tavrinai/sorvel/no-such-folder"));
}

}   // namespace
