#pragma once
// The name a PDF gets when the student saves it from the web engine's own
// PDF viewer. The viewer saves the document it shows under a fixed word of
// its own ("document.pdf"), so three lecture notes saved in a row would be
// "document.pdf", "document (1).pdf" and "document (2).pdf". The document's
// own name is the one the same PDF gets as a plain download: the file name
// its server gave it, else the last segment of its address.

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The name for a save of the PDF document at `document_address` whose
// response named it `disposition_name` (its Content-Disposition file name,
// already decoded; empty when it gave none). The disposition's name wins,
// reduced to its last component. Otherwise the last segment of the address's
// path, percent-decoded (kept as written where the decoded bytes are not
// UTF-8 or hold a control character), with ".pdf" added where it has another
// extension or none, since the file is a PDF whatever the script that served
// it was called ("download.php" -> "download.php.pdf"). None when neither
// names anything (an address ending in "/", one that does not parse): the
// viewer's own name stays.
std::optional<std::string> pdf_document_name(std::string_view disposition_name, std::string_view document_address);

}   // namespace shell
