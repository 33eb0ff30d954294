#pragma once
// The program's local origin on WebView2: https://sorvel.localhost/. The
// engine asks for every request to it through its web-resource filter, so
// nothing of it ever reaches the network, and the answer comes from the
// packaged page table and the shell's own page for an unreachable address.

#include "shell/context.hpp"

#include <string_view>

namespace shell::win32 {

inline constexpr std::string_view local_origin = "https://sorvel.localhost";
// The engine's filter pattern for every address of the origin.
inline constexpr std::wstring_view local_origin_filter = L"https://sorvel.localhost/*";

// True when `address` is one of the packaged pages the local origin serves
// (the connecting page), not the shell's page for an unreachable address.
bool is_packaged_page(const PageTable& pages, std::string_view address) noexcept;

struct LocalAnswer {
    int status = 404;
    std::string_view body;   // the page's bytes, exactly as embedded; empty for 404
};

// The answer to a request for `address` (the engine's serialization): the
// page the table names for its exact path, or 404 for anything else: another
// host, a port or user name, a path not in the table, or a table entry whose
// file is not embedded.
LocalAnswer answer_local_request(const PageTable& pages, std::string_view address) noexcept;

}   // namespace shell::win32
