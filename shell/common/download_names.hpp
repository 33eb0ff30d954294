#pragma once
// The name a download is saved under: the server's name reduced to its last
// component, numbered when the name is taken, and shortened when the folder
// cannot hold it. Plain UTF-8 strings; nothing here touches the disk. Both
// backends name their downloads so, each with its platform's limits.

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// Only the last component of the server's name counts, so "../x", "/etc/x"
// and "a/b" cannot leave the folder. "." and ".." come out empty: nothing
// usable is left of them.
std::string last_component(std::string_view suggested);

// "report.pdf", 2 -> "report (2).pdf"; "archive.tar.gz", 1 -> "archive (1).tar.gz";
// ".bashrc", 1 -> ".bashrc (1)"; "README", 1 -> "README (1)".
std::string numbered_name(std::string_view name, int number);

// The name as it can be saved in a folder whose names hold at most `limit`
// bytes: numbered as above when `number` is not 0, and with the part before
// the extension cut at a character boundary until the whole name fits. The
// extension stays whole unless nothing of the name would be left before it.
// Empty when not even one character of the name fits.
std::string fitted_name(std::string_view name, int number, std::size_t limit);

// What a folder allows of the names in it.
struct NameLimits {
    // How a name's length is counted: in bytes (POSIX file systems), or in
    // UTF-16 code units (Windows), where a character beyond U+FFFF takes two.
    enum class Units { bytes, utf16 };
    Units units = Units::bytes;
    std::size_t longest = std::string_view::npos;   // the most units of one name
    // Windows refuses some characters in a name, drops trailing dots and
    // spaces, and opens a device instead of a file for names such as "CON".
    bool windows_names = false;
};

// A POSIX folder's: its NAME_MAX, in bytes.
NameLimits posix_name_limits(std::size_t name_max) noexcept;

// A Windows folder's, for a program that is not long-path aware: at most 255
// UTF-16 units a name, and the whole path, `path_before_name` units of folder
// and separator and then the name, under MAX_PATH (260 with its terminating
// NUL). Windows' reserved names and characters apply.
NameLimits windows_name_limits(std::size_t path_before_name) noexcept;

// As fitted_name above, for a folder with `limits`. Where Windows' names
// apply, the name is first made one Windows saves as it is (see
// windows_safe_name), and a shortening never ends in a reserved name.
std::string fitted_name(std::string_view name, int number, const NameLimits& limits);

// The name made one that Windows saves under exactly that name: each of
// <>:"/\|?* and each control character becomes "_", trailing dots and spaces
// go, and a reserved device name gets "_" in front ("CON.txt" -> "_CON.txt").
// Empty when nothing is left.
std::string windows_safe_name(std::string_view name);

// True for a name that Windows takes for a device, whatever its extension and
// case: CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also with a superscript 1-3),
// CONIN$ and CONOUT$.
bool is_windows_device_name(std::string_view name);

}   // namespace shell
