#pragma once
// The portal the window shows. Fixed when the program is built.

#include "portal_address.hpp"

#include <url/url.hpp>

#include <optional>
#include <string_view>

namespace sorvel {

inline constexpr std::string_view PORTAL_HOST = SORVEL_PORTAL_HOST;
inline constexpr std::string_view PORTAL_URL = SORVEL_PORTAL_URL;

// The one place where the start address is parsed.
std::optional<url::Url> parse_portal_url();

}   // namespace sorvel
