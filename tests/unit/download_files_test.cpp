// A download's files in a real folder: the reservation, the staging folder
// and its mark, and what a later start removes after a run that died.

#include "download_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using shell::gtk::DownloadFiles;

class DownloadFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string folder = (fs::temp_directory_path() / "sorvel-download-files-XXXXXX").native();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        folder_ = folder;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.insert(entry.path().filename().native());
        return names;
    }

    void write(const fs::path& path, std::string_view bytes) const { std::ofstream(path, std::ios::binary) << bytes; }

    DownloadFiles reserve(const std::string& name) const {
        auto files = shell::gtk::reserve_download_files(folder_ / name);
        EXPECT_TRUE(files) << (files ? "" : files.error().description);
        return std::move(files).value();
    }

    // What a process that dies leaves: its files, and a mark nobody locks.
    static void die(DownloadFiles& files) { files.owner_mark.reset(); }

    fs::path folder_;
};

TEST_F(DownloadFilesTest, AReservationIsAnEmptyFileBesideAMarkedStagingFolder) {
    DownloadFiles files = reserve("report.pdf");
    EXPECT_EQ(files.final_path, folder_ / "report.pdf");
    EXPECT_EQ(fs::file_size(files.final_path), 0u);
    EXPECT_EQ(files.staging_dir.parent_path(), folder_);
    EXPECT_TRUE(files.staging_dir.filename().native().starts_with(".sorvel-download-"));
    EXPECT_EQ(files.staging_file().parent_path(), files.staging_dir);

    write(files.staging_file(), "whole body");
    ASSERT_TRUE(shell::gtk::move_into_place(files));
    EXPECT_EQ(entries(), std::set<std::string>{"report.pdf"});
    EXPECT_EQ(fs::file_size(folder_ / "report.pdf"), 10u);
}

TEST_F(DownloadFilesTest, ATakenNameIsNumberedAndAnOverlongOneShortenedToTheFoldersLimit) {
    const long limit = ::pathconf(folder_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 20);
    const std::string stem(static_cast<std::size_t>(limit) + 40, 'a');
    DownloadFiles first = reserve(stem + ".pdf");
    DownloadFiles second = reserve(stem + ".pdf");
    EXPECT_EQ(first.final_path.filename().native(), stem.substr(0, limit - 4) + ".pdf");
    EXPECT_EQ(second.final_path.filename().native(), stem.substr(0, limit - 8) + " (1).pdf");
    // The engine's staging name, its own suffix added, still fits.
    write(second.staging_file().native() + ".wkdownload", "partial");
    EXPECT_TRUE(fs::exists(second.staging_file().native() + ".wkdownload"));
    shell::gtk::discard_download_files(first);
    shell::gtk::discard_download_files(second);
    EXPECT_TRUE(entries().empty());
}

TEST_F(DownloadFilesTest, DiscardingRemovesOnlyOurOwnEmptyReservation) {
    DownloadFiles written = reserve("written.bin");
    DownloadFiles replaced = reserve("replaced.bin");
    write(written.final_path, "somebody's data");
    write(folder_ / "new.bin", "");   // an empty file, but not ours, saved over ours
    fs::rename(folder_ / "new.bin", replaced.final_path);
    shell::gtk::discard_download_files(written);
    shell::gtk::discard_download_files(replaced);
    EXPECT_EQ(entries(), (std::set<std::string>{"replaced.bin", "written.bin"}));
}

TEST_F(DownloadFilesTest, ALaterStartRemovesOnlyWhatADeadRunLeft) {
    DownloadFiles dead = reserve("dead.bin");           // owner gone mid-download
    DownloadFiles dead_written = reserve("kept.bin");   // owner gone, file since filled by someone
    DownloadFiles alive = reserve("alive.bin");         // owner still running
    write(dead.staging_file().native() + ".wkdownload", "partial");
    write(dead_written.final_path, "data");
    die(dead);
    die(dead_written);
    // Look-alikes of the user's own: no mark, a mark that is not ours, a link.
    fs::create_directory(folder_ / ".sorvel-download-user01");
    write(folder_ / ".sorvel-download-user01" / "notes.txt", "mine");
    fs::create_directory(folder_ / ".sorvel-download-user02");
    write(folder_ / ".sorvel-download-user02" / ".owner", "not a mark of ours\n1 2\nalive.bin");
    write(folder_ / "target.bin", "");
    fs::create_directory(folder_ / "elsewhere");
    fs::create_directory_symlink(folder_ / "elsewhere", folder_ / ".sorvel-download-link01");

    EXPECT_EQ(shell::gtk::remove_abandoned_downloads(folder_), 2);
    EXPECT_EQ(entries(), (std::set<std::string>{".sorvel-download-link01", ".sorvel-download-user01",
                                                ".sorvel-download-user02", alive.staging_dir.filename().native(),
                                                "alive.bin", "elsewhere", "kept.bin", "target.bin"}));
    EXPECT_EQ(fs::file_size(folder_ / "kept.bin"), 4u);

    // The living download goes on and completes as if nothing happened.
    write(alive.staging_file(), "alive");
    ASSERT_TRUE(shell::gtk::move_into_place(alive));
    EXPECT_EQ(fs::file_size(folder_ / "alive.bin"), 5u);
    // Nothing of ours is left for a second start.
    EXPECT_EQ(shell::gtk::remove_abandoned_downloads(folder_), 0);
}

TEST_F(DownloadFilesTest, AFolderThatIsGoneFailsWithoutLeavingAnything) {
    auto files = shell::gtk::reserve_download_files(folder_ / "missing" / "x.bin");
    EXPECT_FALSE(files);
    EXPECT_TRUE(entries().empty());
}

}   // namespace
