#pragma once
// Every Win32 failure is described here once: what was being done, the
// system's own text for the code, and the code itself.

#include "shell/result.hpp"

#include <cstdint>
#include <string_view>

namespace shell::win32 {

// `code` is a Win32 error code or an HRESULT; "the window class could not be
// registered: Class already exists. (0x00000582)".
Error failure(std::string_view what, std::uint32_t code);

// The same for the calling thread's last error; `what` must be made before
// the failed call's error is overwritten, so it is a fixed text.
Error last_failure(const char* what);

}   // namespace shell::win32
