// A download's files in a real folder: the reservation, the staging folder
// and its mark, and what a later start removes after a run that died.

#include "common/download_files.hpp"
#include "killed_run.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using shell::DownloadFiles;

fs::path utf8_path(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_name(const fs::path& path) {
    const std::u8string text = path.filename().u8string();
    return std::string(text.begin(), text.end());
}

class DownloadFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        for (int attempt = 0; folder_.empty() && attempt < 100; ++attempt) {
            fs::path candidate = fs::temp_directory_path() / ("sorvel-download-files-" + std::to_string(random()));
            if (fs::create_directory(candidate))
                folder_ = candidate;
        }
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.insert(utf8_name(entry.path()));
        return names;
    }

    void write(const fs::path& path, std::string_view bytes) const { std::ofstream(path, std::ios::binary) << bytes; }

    DownloadFiles reserve(std::string_view name) const {
        auto files = shell::reserve_download_files(folder_ / utf8_path(name));
        EXPECT_TRUE(files) << (files ? "" : files.error().description);
        return std::move(files).value();
    }

    // What a process that dies leaves: its files, and a mark nobody holds.
    static void die(DownloadFiles& files) { files.owner_mark.close(); }

    fs::path folder_;
};

TEST_F(DownloadFilesTest, AReservationIsAnEmptyFileBesideAMarkedStagingFolder) {
    DownloadFiles files = reserve("report.pdf");
    EXPECT_EQ(files.final_path, folder_ / "report.pdf");
    EXPECT_EQ(fs::file_size(files.final_path), 0u);
    EXPECT_EQ(files.staging_dir.parent_path(), folder_);
    EXPECT_TRUE(utf8_name(files.staging_dir).starts_with(".sorvel-download-"));
    EXPECT_EQ(utf8_name(files.staging_dir).size(), std::string(".sorvel-download-XXXXXX").size());
    EXPECT_EQ(files.staging_file().parent_path(), files.staging_dir);
    EXPECT_EQ(std::set<std::string>({".owner"}), [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(files.staging_dir))
            names.insert(utf8_name(entry.path()));
        return names;
    }());

    write(files.staging_file(), "whole body");
    ASSERT_TRUE(shell::move_into_place(files));
    EXPECT_EQ(entries(), std::set<std::string>{"report.pdf"});
    EXPECT_EQ(fs::file_size(folder_ / "report.pdf"), 10u);
}

TEST_F(DownloadFilesTest, ATakenNameIsNumberedAndAnOverlongOneShortenedToTheFoldersLimit) {
    const std::size_t limit = shell::files::name_limits_in(folder_).longest;
    ASSERT_GT(limit, 20u);
    ASSERT_LT(limit, 1000u);
    const std::string stem(limit + 40, 'a');
    DownloadFiles first = reserve(stem + ".pdf");
    DownloadFiles second = reserve(stem + ".pdf");
    EXPECT_EQ(utf8_name(first.final_path), stem.substr(0, limit - 4) + ".pdf");
    EXPECT_EQ(utf8_name(second.final_path), stem.substr(0, limit - 8) + " (1).pdf");
    // The engine's staging name, its own suffix added, still fits.
    write(second.staging_file().native() + fs::path(".wkdownload").native(), "partial");
    EXPECT_TRUE(fs::exists(second.staging_file().native() + fs::path(".wkdownload").native()));
    shell::discard_download_files(first);
    shell::discard_download_files(second);
    EXPECT_TRUE(entries().empty());
}

// The folder's limit is the platform's: NAME_MAX bytes of the folder on
// POSIX; on Windows 255 UTF-16 units, and what MAX_PATH leaves after the
// folder, here a deep one. Two-byte Arabic letters show the difference.
TEST_F(DownloadFilesTest, NamesAreCountedInThePlatformsOwnUnits) {
    const fs::path deep = folder_ / std::string(100, 'd');
    ASSERT_TRUE(fs::create_directory(deep));
    const shell::NameLimits limits = shell::files::name_limits_in(deep);
    const std::string letter = "\xD8\xB9";
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += letter;
    auto files = shell::reserve_download_files(deep / utf8_path(name + ".pdf"));
    ASSERT_TRUE(files) << files.error().description;
    const std::string saved = utf8_name(files.value().final_path);
    ASSERT_TRUE(saved.ends_with(".pdf")) << saved;
    const std::size_t letters = (saved.size() - 4) / 2;
#ifdef _WIN32
    // The whole path within MAX_PATH, each letter one unit.
    EXPECT_EQ(limits.units, shell::NameLimits::Units::utf16);
    EXPECT_EQ(files.value().final_path.native().size(), 259u);
    EXPECT_EQ(letters, limits.longest - 4);
#else
    EXPECT_EQ(limits.units, shell::NameLimits::Units::bytes);
    EXPECT_EQ(limits.longest, static_cast<std::size_t>(::pathconf(deep.c_str(), _PC_NAME_MAX)));
    EXPECT_EQ(letters, (limits.longest - 4) / 2);
#endif
    shell::discard_download_files(files.value());
    EXPECT_TRUE(fs::is_empty(deep));
}

TEST_F(DownloadFilesTest, DiscardingRemovesOnlyOurOwnEmptyReservation) {
    DownloadFiles written = reserve("written.bin");
    DownloadFiles replaced = reserve("replaced.bin");
    write(written.final_path, "somebody's data");
    write(folder_ / "new.bin", "");   // an empty file, but not ours, saved over ours
    ASSERT_TRUE(shell::files::replace_file(folder_ / "new.bin", replaced.final_path));
    shell::discard_download_files(written);
    shell::discard_download_files(replaced);
    EXPECT_EQ(entries(), (std::set<std::string>{"replaced.bin", "written.bin"}));
}

TEST_F(DownloadFilesTest, ALaterStartRemovesOnlyWhatADeadRunLeft) {
    DownloadFiles dead = reserve("dead.bin");           // owner gone mid-download
    DownloadFiles dead_written = reserve("kept.bin");   // owner gone, file since filled by someone
    DownloadFiles alive = reserve("alive.bin");         // owner still running
    write(dead.staging_file().native() + fs::path(".wkdownload").native(), "partial");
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
    std::set<std::string> expected{".sorvel-download-user01",
                                   ".sorvel-download-user02",
                                   utf8_name(alive.staging_dir),
                                   "alive.bin",
                                   "elsewhere",
                                   "kept.bin",
                                   "target.bin"};
    // Windows may refuse a link to an unprivileged user; the rest holds all the same.
    std::error_code no_link;
    fs::create_directory_symlink(folder_ / "elsewhere", folder_ / ".sorvel-download-link01", no_link);
    if (!no_link)
        expected.insert(".sorvel-download-link01");

    EXPECT_EQ(shell::remove_abandoned_downloads(folder_), 2);
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(fs::file_size(folder_ / "kept.bin"), 4u);

    // The living download goes on and completes as if nothing happened.
    write(alive.staging_file(), "alive");
    ASSERT_TRUE(shell::move_into_place(alive));
    EXPECT_EQ(fs::file_size(folder_ / "alive.bin"), 5u);
    // Nothing of ours is left for a second start.
    EXPECT_EQ(shell::remove_abandoned_downloads(folder_), 0);
}

// A real process, killed while its download was reserved: the lock ends
// with it, and the next start removes exactly what it left.
TEST_F(DownloadFilesTest, AfterAKilledRunTheSweepRemovesExactlyItsLeftovers) {
    const std::string arabic_name = "\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1.pdf";
    DownloadFiles alive = reserve(arabic_name);   // this run's, still going
    write(folder_ / "notes.txt", "the user's own");
    write(folder_ / "empty.txt", "");

    std::optional<fs::path> killed = reserve_in_killed_run(folder_ / utf8_path(arabic_name));
    ASSERT_TRUE(killed);
    const std::string killed_name = utf8_name(*killed);
    EXPECT_EQ(killed_name, "\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1 (1).pdf");
    EXPECT_EQ(entries().size(), 6u);   // both runs' reservations and staging folders, the user's two files

    EXPECT_EQ(shell::remove_abandoned_downloads(folder_), 1);
    EXPECT_EQ(entries(), (std::set<std::string>{arabic_name, utf8_name(alive.staging_dir), "empty.txt", "notes.txt"}));

    write(alive.staging_file(), "alive");
    ASSERT_TRUE(shell::move_into_place(alive));
    EXPECT_EQ(entries(), (std::set<std::string>{arabic_name, "empty.txt", "notes.txt"}));
}

// A whole body that cannot take its name stays where it is, for good: its
// folder is nobody's leftover, and only our own empty reservation goes.
TEST_F(DownloadFilesTest, AWholeBodyThatCannotTakeItsNameIsKeptWhereItIs) {
    DownloadFiles blocked = reserve("blocked.pdf");     // a folder of the user's took the name meanwhile
    DownloadFiles reserved = reserve("reserved.pdf");   // the reservation still ours and empty
    ASSERT_TRUE(fs::remove(blocked.final_path));
    ASSERT_TRUE(fs::create_directory(blocked.final_path));
    write(blocked.final_path / "mine.txt", "mine");
    write(blocked.staging_file(), "blocked body");
    write(reserved.staging_file(), "reserved body");
    ASSERT_FALSE(shell::move_into_place(blocked));

    for (DownloadFiles* files : {&blocked, &reserved}) {
        const fs::path body = files->staging_file();
        EXPECT_TRUE(shell::keep_whole_body(*files, body));
        EXPECT_EQ(std::set<std::string>{utf8_name(body)}, [&] {
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(files->staging_dir))
                names.insert(utf8_name(entry.path()));
            return names;
        }());
        die(*files);
    }
    EXPECT_EQ(shell::remove_abandoned_downloads(folder_), 0);
    EXPECT_EQ(entries(),
              (std::set<std::string>{"blocked.pdf", utf8_name(blocked.staging_dir), utf8_name(reserved.staging_dir)}));
    EXPECT_EQ(fs::file_size(blocked.final_path / "mine.txt"), 4u);
    EXPECT_EQ(fs::file_size(blocked.staging_file()), 12u);
    EXPECT_EQ(fs::file_size(reserved.staging_file()), 13u);
}

// Gone already, or a folder in its place: nothing to keep, and the files
// stay as they were, for the caller to discard.
TEST_F(DownloadFilesTest, AWholeBodyThatIsGoneIsNotKept) {
    DownloadFiles missing = reserve("missing.pdf");
    DownloadFiles folder = reserve("folder.pdf");
    ASSERT_TRUE(fs::create_directory(folder.staging_file()));
    for (DownloadFiles* files : {&missing, &folder}) {
        EXPECT_FALSE(shell::keep_whole_body(*files, files->staging_file()));
        EXPECT_TRUE(fs::exists(files->staging_dir / ".owner"));
        EXPECT_EQ(fs::file_size(files->final_path), 0u);
        shell::discard_download_files(*files);
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(DownloadFilesTest, AFolderThatIsGoneFailsWithoutLeavingAnything) {
    auto files = shell::reserve_download_files(folder_ / "missing" / "x.bin");
    EXPECT_FALSE(files);
    EXPECT_TRUE(entries().empty());
}

// Windows keeps a name only as it is written where it has no reserved
// character, no trailing dot or space and no device's name; elsewhere the
// name stays as the server gave it.
TEST_F(DownloadFilesTest, ANameIsSavedAsThePlatformKeepsIt) {
    DownloadFiles files = reserve("con.txt");
#ifdef _WIN32
    EXPECT_EQ(utf8_name(files.final_path), "_con.txt");
#else
    EXPECT_EQ(utf8_name(files.final_path), "con.txt");
#endif
    EXPECT_EQ(entries().count(utf8_name(files.final_path)), 1u);
    shell::discard_download_files(files);
}

TEST(OwnerMark, OnlyAWholeMarkOfOursNamingOneFileIsRead) {
    const shell::OwnerMark mark{{2049, 1234567890123ULL}, "report (1).pdf"};
    const std::string text = shell::owner_mark_text(mark);
    EXPECT_EQ(text, "sorvel download staging 1\n2049 1234567890123\nreport (1).pdf");
    std::optional<shell::OwnerMark> read = shell::parse_owner_mark(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->reserved, mark.reserved);
    EXPECT_EQ(read->name, mark.name);

    for (const char* refused : {
             "sorvel download staging 2\n1 2\nx.pdf",   // another format
             "sorvel download staging 1\n1 2",          // cut short
             "sorvel download staging 1\n1\nx.pdf",     // one number
             "sorvel download staging 1\n1 2 3\nx.pdf",
             "sorvel download staging 1\n-1 2\nx.pdf",
             "sorvel download staging 1\n1 2x\nx.pdf",
             "sorvel download staging 1\n1 99999999999999999999\nx.pdf",   // past 64 bits
             "sorvel download staging 1\n1 2\n",                           // no name
             "sorvel download staging 1\n1 2\n.",
             "sorvel download staging 1\n1 2\n..",
             "sorvel download staging 1\n1 2\n../x.pdf",
             "sorvel download staging 1\n1 2\ndir/x.pdf",
         })
        EXPECT_FALSE(shell::parse_owner_mark(refused)) << refused;
    using namespace std::string_view_literals;
    EXPECT_FALSE(shell::parse_owner_mark("sorvel download staging 1\n1 2\nx\0y"sv));
#ifdef _WIN32
    for (const char* refused : {"sorvel download staging 1\n1 2\n..\\x.pdf", "sorvel download staging 1\n1 2\nx:stream",
                                "sorvel download staging 1\n1 2\nCON", "sorvel download staging 1\n1 2\nx.pdf."})
        EXPECT_FALSE(shell::parse_owner_mark(refused)) << refused;
#endif
}

}   // namespace
