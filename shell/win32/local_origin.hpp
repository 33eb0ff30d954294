#pragma once
// The program's local origin on WebView2 (shell/local_origin.hpp). The
// engine asks for every request to it through its web-resource filter, so
// nothing of it ever reaches the network, and the answer comes from the
// packaged page table and the shell's own page for an unreachable address.
// Which of its addresses are packaged pages is the common rule's
// (shell::is_packaged_page with local_origin).

#include "engine_event.hpp"
#include "shell/context.hpp"
#include "shell/local_origin.hpp"
#include "shell/result.hpp"
#include "webview2.hpp"

#include <memory>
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

// Serves the origin in one web view, from its filter's registration to its
// removal when this goes. Every request for it comes here, also those of
// frames and workers where the engine can say so.
class LocalOrigin {
  public:
    // `pages` and `environment`, which makes the answers, outlive this.
    static Result<std::unique_ptr<LocalOrigin>> make(ICoreWebView2* web_view, ICoreWebView2Environment* environment,
                                                     const PageTable& pages);
    LocalOrigin(const LocalOrigin&) = delete;
    LocalOrigin& operator=(const LocalOrigin&) = delete;
    ~LocalOrigin();

  private:
    LocalOrigin(ICoreWebView2* web_view, ICoreWebView2Environment* environment, const PageTable& pages);
    HRESULT on_requested(ICoreWebView2WebResourceRequestedEventArgs* args) noexcept;

    ComPtr<ICoreWebView2> web_view_;
    ComPtr<ICoreWebView2Environment> environment_;
    const PageTable& pages_;
    std::wstring filter_;
    bool filtered_ = false;             // through AddWebResourceRequestedFilter
    bool filtered_by_source_ = false;   // through the form that also names workers' requests
    EngineEvent requested_;
};

}   // namespace shell::win32
