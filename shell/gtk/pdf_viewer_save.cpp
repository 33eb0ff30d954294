// The engine shows a PDF of the main frame in a viewer of its own, a page
// of its private "webkit-pdfjs-viewer" origin inside the PDF's document. Its
// save button downloads a blob of that origin, which no web page can make,
// under the fixed name "document.pdf", with a response of no headers: the
// PDF's own answer is not part of the download. It is the main frame's:
// the web view's main resource is the PDF itself, with its response, whose
// suggested name the engine has already read from its Content-Disposition.

#include "pdf_viewer_save.hpp"

#include "common/pdf_download_name.hpp"

#include <string_view>

namespace shell::gtk {
namespace {

constexpr std::string_view viewer_blob_prefix = "blob:webkit-pdfjs-viewer:";

bool is_pdf_viewer_save(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    return address != nullptr && std::string_view(address).starts_with(viewer_blob_prefix);
}

// The response of the PDF document the web view shows, if it shows one.
WebKitURIResponse* shown_pdf_response(WebKitDownload* download) {
    WebKitWebView* web_view = webkit_download_get_web_view(download);
    WebKitWebResource* document = web_view ? webkit_web_view_get_main_resource(web_view) : nullptr;
    WebKitURIResponse* response = document ? webkit_web_resource_get_response(document) : nullptr;
    const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    return type != nullptr && std::string_view(type) == "application/pdf" ? response : nullptr;
}

}   // namespace

std::string suggested_download_name(WebKitDownload* download, const char* engine_suggestion) {
    std::string suggestion = engine_suggestion ? engine_suggestion : "";
    WebKitURIResponse* pdf = is_pdf_viewer_save(download) ? shown_pdf_response(download) : nullptr;
    if (pdf == nullptr)
        return suggestion;   // a PDF in a frame, too: its own response is not at hand
    const char* disposition_name = webkit_uri_response_get_suggested_filename(pdf);
    const char* address = webkit_uri_response_get_uri(pdf);
    return pdf_document_name(disposition_name ? disposition_name : "", address ? address : "").value_or(suggestion);
}

}   // namespace shell::gtk
