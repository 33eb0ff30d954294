#pragma once
// The names a download takes when its own name is taken in the folder, as
// the GTK backend numbers them.

#include <string>
#include <string_view>

namespace shell::win32 {

// "report.pdf", 2 -> "report (2).pdf". The number goes before the extension;
// a leading dot starts no extension (".bashrc" -> ".bashrc (2)"), and a
// compressed archive keeps its two-part extension together
// ("archive.tar.gz" -> "archive (2).tar.gz"), as browsers do.
std::string numbered_name(std::string_view name, int number);

}   // namespace shell::win32
