#pragma once
// An engine call that failed, described as failure.hpp describes any other;
// a call that reported success but handed back nothing counts as E_FAIL.

#include "failure.hpp"
#include "win32.hpp"

#include <cstdint>
#include <string_view>

namespace shell::win32 {

inline Error engine_failure(std::string_view what, HRESULT result) {
    return failure(what, static_cast<std::uint32_t>(FAILED(result) ? result : E_FAIL));
}

}   // namespace shell::win32
