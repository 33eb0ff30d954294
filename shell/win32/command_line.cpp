#include "command_line.hpp"

namespace shell::win32 {

std::wstring quote_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a double quote escape each other and the quote;
        // anywhere else they stand for themselves.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // The closing quote follows: the trailing backslashes must not escape it.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring command_line(std::initializer_list<std::wstring_view> arguments) {
    std::wstring line;
    for (std::wstring_view argument : arguments) {
        if (!line.empty())
            line.push_back(L' ');
        line += quote_argument(argument);
    }
    return line;
}

}   // namespace shell::win32
