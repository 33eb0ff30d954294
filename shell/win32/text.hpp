#pragma once
// The one pair of converters between the shell's UTF-8 and Win32's UTF-16.
// Wide strings exist only at the Win32 call.

#include <string>
#include <string_view>

namespace shell::win32 {

// Ill-formed UTF-8 becomes U+FFFD, as Windows converts it.
std::wstring to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

}   // namespace shell::win32
