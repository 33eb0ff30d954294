#pragma once
// Command lines as Windows programs parse them (CommandLineToArgvW and the C
// runtime's own parser agree on these rules): whatever the bytes, each
// argument comes back as one argument, exactly.

#include <initializer_list>
#include <string>
#include <string_view>

namespace shell::win32 {

// One argument, quoted only when it needs to be: when it is empty or holds a
// space, a tab, a line feed, a vertical tab or a double quote. Inside quotes a
// double quote is escaped with a backslash, and backslashes are doubled only
// where a double quote follows them.
std::wstring quote_argument(std::wstring_view argument);

// The program's name and its arguments, each quoted, separated by spaces.
std::wstring command_line(std::initializer_list<std::wstring_view> arguments);

}   // namespace shell::win32
