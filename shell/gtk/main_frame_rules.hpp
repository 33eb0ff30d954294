#pragma once
// The engine's content-blocker rules that stop every load of the main
// document outside the window's road (common/address_road.hpp) before its
// request is sent. Plain C++, so that a test can hold the rules to the
// road's own answers.

#include "shell/window.hpp"

#include <string>
#include <string_view>

namespace shell::gtk {

// The rules as the engine's JSON: every main-document load is blocked unless
// it is a web address of an allowed host or has a scheme of the engine's own.
// The patterns match the engine's serialization of an address, which writes
// user information and a port before or after the host, so both are allowed
// for there; the host itself must match in full.
std::string main_frame_rules(const AllowedHosts& allowed);

// The name the engine compiles and keeps the rules under: their text's hash
// (FNV-1a), so that rules compiled by an earlier start, or packaged by the
// build, are used as they are, and a build with other hosts never finds
// stale ones.
std::string main_frame_rules_identifier(std::string_view rules);

}   // namespace shell::gtk
