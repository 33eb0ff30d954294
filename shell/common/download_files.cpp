// Reserving, staging, completing and discarding a download's files, and
// removing what a dead run left. The order of the steps is the same on every
// platform; each step that must be atomic on the file system is one call of
// the platform's part (download_file_system.hpp).

#include "download_files.hpp"

#include "download_names.hpp"

#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

namespace shell {
namespace {

// Far more than any folder holds of one name; past it something else is wrong.
constexpr int highest_number = 9999;

// Hidden, and unique by construction: nothing of anyone else is inside, so
// whatever the engine does to its files there touches only its own.
constexpr std::string_view staging_prefix = ".sorvel-download-";
constexpr std::size_t staging_name_size = staging_prefix.size() + 6;
// The mark is written under a name the clean-up ignores and only then renamed
// to its own, so it is never seen unheld while its owner lives.
constexpr const char* mark_name = ".owner";
constexpr const char* new_mark_name = ".owner-new";
constexpr std::string_view mark_magic = "sorvel download staging 1\n";
// A mark holds two numbers and one file name; anything longer is not ours.
constexpr std::size_t longest_mark = 4096 + 64;

// Names are UTF-8 here, whatever the platform's paths hold.
std::string utf8_name(const std::filesystem::path& name) {
    const std::u8string text = name.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path name_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void remove_staging_dir(const std::filesystem::path& staging_dir) noexcept {
    // Dropped: a staging folder that will not go costs a hidden empty folder,
    // and its mark is gone or unheld, so a later start tries again.
    std::error_code ignored;
    std::filesystem::remove_all(staging_dir, ignored);
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

}   // namespace

std::string files::shown_path(const std::filesystem::path& path) noexcept {
    try {
        return utf8_name(path);
    } catch (...) {
        return {};   // out of memory, or a path that is not text: the message goes without it
    }
}

std::filesystem::path DownloadFiles::staging_file() const {
    // The engine adds its own suffix to this while it writes; a short name
    // keeps that within any folder's limit, whatever the final name's length.
    return staging_dir / files::staged_file_name(final_path.filename());
}

std::string owner_mark_text(const OwnerMark& mark) {
    return std::string(mark_magic) + std::to_string(mark.reserved.volume) + " " + std::to_string(mark.reserved.file) +
           "\n" + mark.name;
}

std::optional<OwnerMark> parse_owner_mark(std::string_view text) {
    if (!text.starts_with(mark_magic))
        return std::nullopt;
    text.remove_prefix(mark_magic.size());
    const std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos)
        return std::nullopt;
    const std::string_view numbers = text.substr(0, line_end);
    const std::size_t space = numbers.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint64_t> volume = parse_number(numbers.substr(0, space));
    const std::optional<std::uint64_t> file = parse_number(numbers.substr(space + 1));
    const std::string_view name = text.substr(line_end + 1);
    if (!volume || !file || !files::names_one_file(name))
        return std::nullopt;
    return OwnerMark{{*volume, *file}, std::string(name)};
}

Result<DownloadFiles> reserve_download_files(const std::filesystem::path& wanted) {
    const std::filesystem::path folder = wanted.parent_path();
    DownloadFiles files;
    try {
        const std::string name = utf8_name(wanted.filename());

        Result<std::filesystem::path> staging = files::create_unique_folder(folder, staging_prefix);
        if (!staging)
            return std::move(staging).error();
        files.staging_dir = std::move(staging).value();
        auto fail = [&files](Error error) {
            discard_download_files(files);
            return error;
        };

        // Held from the moment it exists: holding it, not the file, says that
        // this process still owns the folder.
        const std::filesystem::path new_mark = files.staging_dir / new_mark_name;
        Result<files::HeldFile> mark = files::create_held_file(new_mark);
        if (!mark)
            return fail(Error{"cannot mark the staging folder " + files::shown_path(files.staging_dir) + ": " +
                              std::move(mark).error().description});
        files.owner_mark = std::move(mark).value();

        const NameLimits limits = files::name_limits_in(folder);
        std::string reserved_name;
        for (int number = 0;; ++number) {
            if (number > highest_number)
                return fail(Error{"no free name for " + files::shown_path(wanted)});
            std::string candidate_name = fitted_name(name, number, limits);
            if (candidate_name.empty())
                return fail(
                    Error{"no name for " + files::shown_path(wanted) + " fits in " + files::shown_path(folder)});
            std::filesystem::path candidate = folder / name_path(candidate_name);
            Result<std::optional<files::FileIdentity>> created = files::create_new_empty_file(candidate);
            if (!created)
                return fail(std::move(created).error());
            if (created.value()) {
                files.final_path = std::move(candidate);
                files.reserved = *created.value();
                reserved_name = std::move(candidate_name);
                break;
            }
        }

        if (!files::write_all(files.owner_mark, owner_mark_text({files.reserved, reserved_name})))
            return fail(Error{"cannot mark the staging folder " + files::shown_path(files.staging_dir)});
        if (Status renamed = files::rename_held_file(files.owner_mark, new_mark, files.staging_dir / mark_name);
            !renamed)
            return fail(std::move(renamed).error());
        return files;
    } catch (...) {
        // Out of memory, or a name the platform's paths cannot hold.
        discard_download_files(files);
        return Error{"cannot reserve a file for the download in " + files::shown_path(folder)};
    }
}

Status move_into_place(DownloadFiles& files) {
    // The reservation is ours; replacing it is the point of having made it.
    if (Status moved = files::replace_file(files.staging_file(), files.final_path); !moved)
        return moved;
    files.owner_mark.close();
    remove_staging_dir(files.staging_dir);
    return {};
}

void unmark_staging_dir(DownloadFiles& files) noexcept {
    // Unmarked, the folder is nobody's leftover: no sweep ever takes it. The
    // mark goes while still held, so that no sweep ever finds it unheld.
    files::remove_held_file(files.owner_mark, files.staging_dir / mark_name);
}

void keep_staged_body(DownloadFiles& files) noexcept {
    unmark_staging_dir(files);
    if (!files.final_path.empty())
        files::remove_if_same_empty_file(files.final_path, files.reserved);
}

bool keep_whole_body(DownloadFiles& files, const std::filesystem::path& body) noexcept {
    // Only a body plainly gone counts as gone: one that cannot be looked at
    // is kept rather than removed with the folder.
    std::error_code unknown;
    const std::filesystem::file_type found = std::filesystem::status(body, unknown).type();
    if (found == std::filesystem::file_type::not_found || found == std::filesystem::file_type::directory)
        return false;
    keep_staged_body(files);
    return true;
}

void discard_download_files(DownloadFiles& files) noexcept {
    // Closed first: a held mark cannot be removed on every platform.
    files.owner_mark.close();
    if (!files.staging_dir.empty())
        remove_staging_dir(files.staging_dir);
    // Only the empty file we created goes; anything written there since is
    // somebody's data.
    if (!files.final_path.empty())
        files::remove_if_same_empty_file(files.final_path, files.reserved);
}

int remove_abandoned_downloads(const std::filesystem::path& folder) noexcept {
    int removed = 0;
    try {
        std::error_code error;
        std::filesystem::directory_iterator listing(folder, error);
        if (error)
            return 0;   // no folder, nothing left in it
        const std::filesystem::path::string_type prefix = name_path(staging_prefix).native();
        for (const std::filesystem::directory_entry& entry : listing) {
            const std::filesystem::path staging_dir = entry.path();
            const std::filesystem::path::string_type entry_name = staging_dir.filename().native();
            if (!entry_name.starts_with(prefix) || entry_name.size() != staging_name_size)
                continue;
            if (!files::is_plain_folder(staging_dir))
                continue;
            std::optional<files::HeldFile> mark = files::take_unheld_file(staging_dir / mark_name);
            if (!mark)
                continue;   // not marked, not yet, or its owner is alive
            std::optional<std::string> text = files::read_at_most(*mark, longest_mark);
            std::optional<OwnerMark> owner = text ? parse_owner_mark(*text) : std::nullopt;
            if (!owner)
                continue;
            // Let go before removing: a held file cannot be removed on every
            // platform. Its owner is gone; nobody takes the folder back.
            mark->close();
            files::remove_if_same_empty_file(folder / name_path(owner->name), owner->reserved);
            remove_staging_dir(staging_dir);
            ++removed;
        }
    } catch (...) {
        // Only memory can run out here, or the listing fail midway; what is
        // left stays for the next start.
    }
    return removed;
}

}   // namespace shell
