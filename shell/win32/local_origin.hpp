#pragma once
// The program's local origin on WebView2 (shell/local_origin.hpp). The
// engine asks for every request to it through its web-resource filter, so
// nothing of it ever reaches the network, and the answer comes from the
// packaged page table and the shell's own page for an unreachable address.
// Which of its addresses are packaged pages is the common rule's
// (shell::is_packaged_page with local_origin).

#include "shell/context.hpp"
#include "shell/local_origin.hpp"

#include <string>
#include <string_view>

namespace shell::win32 {

// The engine's filter pattern for every address of the origin.
std::wstring local_origin_filter();

struct LocalAnswer {
    int status = 404;
    std::string_view body;   // the page's bytes, exactly as embedded; empty for 404
};

// The answer to a request for `address` (the engine's serialization): the
// packaged page it names (shell/common/local_pages.hpp), or 404 for anything
// else, a table entry whose file is not embedded included.
LocalAnswer answer_local_request(const PageTable& pages, std::string_view address) noexcept;

}   // namespace shell::win32
