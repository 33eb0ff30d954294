#pragma once
// The name a download is saved under: the server's name reduced to its last
// component, numbered when the name is taken, and shortened when the folder
// cannot hold it. Plain byte strings; nothing here touches the disk. Both
// backends name their downloads so.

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

}   // namespace shell
