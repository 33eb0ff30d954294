// UTS #46 ToASCII through ICU. The only part of the library that sees ICU.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// UTS #46 ToASCII on UTF-8 `domain` with the flags the URL Standard's
// "domain to ASCII" asks for: CheckHyphens = be_strict, CheckBidi = true,
// CheckJoiners = true, UseSTD3ASCIIRules = be_strict,
// Transitional_Processing = false, VerifyDnsLength = be_strict.
// Returns nullopt on a failure value.
std::optional<std::string> uts46_to_ascii(std::string_view domain, bool be_strict);

}   // namespace url::detail
