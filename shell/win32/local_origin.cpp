/*
 * Answers the engine's requests for the local origin from memory. make registers an address filter
 * first and the request handler second, and the destructor takes the filter away again. For each
 * request, on_requested tries the unreachable page, then the packaged pages through
 * answer_local_request, and wraps the outcome in a response with status 200 or 404. Answers carry
 * views of their bytes, so whoever owns the bytes has to outlive the copy made for the engine.
 */
#include "local_origin.hpp"

#include "embedded_files.hpp"
#include "engine_callback.hpp"
#include "engine_failure.hpp"
#include "text.hpp"

#include "common/local_pages.hpp"
#include "common/unreachable_page.hpp"

#include <shlwapi.h>

#include <optional>
#include <string>

namespace shell::win32 {

// The wildcard covers whatever follows the origin's slash; the slash is added here, so
// local_origin must not end in one.
std::wstring local_origin_filter() {
    return to_utf16(std::string(local_origin) + "/*");
}

LocalAnswer answer_local_request(const PageTable& pages, std::string_view address) noexcept {
    const std::optional<std::string> resource = packaged_page_resource(pages, local_origin, address);
    if (!resource)
        return {};
    // The body is a view of the embedded bytes, not a copy; the resource name is needed only for
    // the lookup.
    if (auto bytes = embedded_file(*resource))
        return {200, *bytes};
    return {};
}

LocalOrigin::LocalOrigin(ICoreWebView2* web_view, ICoreWebView2Environment* environment, const PageTable& pages)
    : web_view_(web_view), environment_(environment), pages_(pages) {}

Result<std::unique_ptr<LocalOrigin>> LocalOrigin::make(ICoreWebView2* web_view, ICoreWebView2Environment* environment,
                                                       const PageTable& pages) {
    // From here on each early return destroys the object, whose destructor removes only what the
    // flags say was added. So filter_ is set before registering, and a flag only after its call
    // succeeded.
    std::unique_ptr<LocalOrigin> origin(new LocalOrigin(web_view, environment, pages));
    origin->filter_ = local_origin_filter();
    const wchar_t* filter = origin->filter_.c_str();
    // A runtime without this interface gets the older filter call below, which takes no request
    // source kinds.
    if (auto by_source = query<ICoreWebView2_22>(web_view, IID_ICoreWebView2_22)) {
        HRESULT added = by_source->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        if (FAILED(added))
            return engine_failure("the local origin could not be registered", added);
        origin->filtered_by_source_ = true;
    } else {
        HRESULT added = web_view->AddWebResourceRequestedFilter(filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (FAILED(added))
            return engine_failure("the local origin could not be registered", added);
        origin->filtered_ = true;
    }
    // A plain pointer will do: the object stays at its heap address when the unique_ptr is
    // returned.
    LocalOrigin* serving = origin.get();
    if (HRESULT added = origin->requested_.add<&ICoreWebView2::add_WebResourceRequested,
                                               &ICoreWebView2::remove_WebResourceRequested>(
            web_view,
            WebResourceRequested::make([serving](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                return serving->on_requested(args);
            }));
        FAILED(added))
        return engine_failure("the local origin could not be served", added);
    return origin;
}

LocalOrigin::~LocalOrigin() {
    // As it was added. After the engine closed the web view these fail, and
    // the filter is gone with it all the same.
    if (filtered_by_source_) {
        // Removal has to name the same pattern, context and source kinds as the registration, so
        // it goes through the same interface.
        if (auto by_source = query<ICoreWebView2_22>(web_view_.Get(), IID_ICoreWebView2_22))
            by_source->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
                filter_.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    }
    if (filtered_)
        web_view_->RemoveWebResourceRequestedFilter(filter_.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
}

HRESULT LocalOrigin::on_requested(ICoreWebView2WebResourceRequestedEventArgs* args) noexcept {
    // The engine calls this, and the method is noexcept: an exception that got out would end the
    // program.
    try {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(&request)) || !request)
            return S_OK;
        const std::wstring raw_address = engine_address(request.Get(), &ICoreWebView2WebResourceRequest::get_Uri);
        if (raw_address.empty())
            return S_OK;
        const std::string address = to_utf8(raw_address);
        // The shell's own page for an unreachable address, made for its
        // query; the packaged pages otherwise.
        const std::optional<std::string> unreachable = unreachable_page_for(local_origin, address);
        // For the unreachable page the answer views the string held by the optional above, which
        // lives until the end of the try block.
        LocalAnswer answer = unreachable ? LocalAnswer{200, *unreachable} : answer_local_request(pages_, address);
        ComPtr<IStream> body;
        // A 404 leaves the stream null, so its response has no content.
        if (answer.status == 200) {
            // A copy of the page in memory; the engine reads it from there.
            body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                          static_cast<UINT>(answer.body.size())));
            if (!body)
                answer = {};
        }
        // Read only now, because a stream that could not be made has just turned a 200 into the
        // default 404.
        const bool found = answer.status == 200;
        ComPtr<ICoreWebView2WebResourceResponse> response;
        if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), answer.status, found ? L"OK" : L"Not Found",
                                                              found ? L"Content-Type: text/html; charset=utf-8"
                                                                    : L"Content-Type: text/plain; charset=utf-8",
                                                              &response)))
            args->put_Response(response.Get());
    } catch (...) {
        // Out of memory: no answer can be made. The one place a request of
        // the local origin is dropped; the engine then fetches it itself.
    }
    return S_OK;
}

}   // namespace shell::win32
