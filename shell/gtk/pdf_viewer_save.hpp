#pragma once
// Which name a download starts from (pdf_viewer_save.cpp).

#include <webkit2/webkit2.h>

#include <string>

namespace shell::gtk {

// The engine's suggestion for `download`, or, for a save from the engine's
// own PDF viewer, the name of the PDF document the viewer shows.
std::string suggested_download_name(WebKitDownload* download, const char* engine_suggestion);

}   // namespace shell::gtk
