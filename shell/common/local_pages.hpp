#pragma once
// The packaged pages of the program's local origin (the connecting page):
// which addresses they answer and from which embedded resource. Both backends
// serve the origin from this one lookup and decide by it whether the window's
// document is a packaged page, so the two can never disagree on either.

#include "shell/context.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The embedded resource that answers `address` (the engine's own
// serialization) on `origin` ("sorvel://localhost"), or nothing: another
// scheme or host, a port or user name (they serialize differently), a path
// not in `pages`, or the path of the shell's own page for an unreachable
// address. The path is looked up exactly as it was sent, still percent-encoded;
// the query and fragment play no part.
std::optional<std::string> packaged_page_resource(const PageTable& pages, std::string_view origin,
                                                  std::string_view address) noexcept;

// True when `address` is a packaged page: one that packaged_page_resource
// answers.
bool is_packaged_page(const PageTable& pages, std::string_view origin, std::string_view address) noexcept;

// True when a window that opens on `first_address` shows the stand-in (the
// connecting page's look, stand_in_look.hpp) until a document other than a
// packaged page is on its way: it opens on a packaged page or on the web.
bool opens_behind_stand_in(const PageTable& pages, std::string_view origin, std::string_view first_address) noexcept;

}   // namespace shell
