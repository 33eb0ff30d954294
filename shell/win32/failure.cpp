/*
 * Turns a numeric Windows code into a one-line Error; last_failure fetches the calling thread's
 * code and hands it to failure.
 */
#include "failure.hpp"

#include "text.hpp"
#include "win32.hpp"

#include <cstdio>
#include <string>

namespace shell::win32 {

Error failure(std::string_view what, std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // When the system has no text for the code, length is 0 and the fallback below steps in;
    // LocalFree accepts the null buffer.
    std::string text = length > 0 ? to_utf8(std::wstring_view(buffer, length)) : std::string();
    LocalFree(buffer);
    // The system's texts end in a line break, which the one-line report
    // cannot carry.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "unknown error";
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
    return Error{std::string(what) + ": " + text + " (" + number + ")"};
}

Error last_failure(const char* what) {
    // Read before anything else, since building the message makes system calls that can overwrite
    // it.
    const DWORD code = GetLastError();
    return failure(what, code);
}

}   // namespace shell::win32
