// The name a PDF saved from the engine's viewer takes: its server's name,
// else its address's, never the viewer's fixed word where either gives one.

#include "common/pdf_download_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    const char* disposition_name;
    const char* document_address;
    std::optional<std::string> expected;
};

TEST(PdfDocumentName, TakesTheServersNameElseTheAddresssLastSegment) {
    const std::string lecture = "\xD9\x85\xD8\xAD\xD8\xA7\xD8\xB6\xD8\xB1\xD8\xA9";   // Arabic, 12 bytes
    const Case cases[] = {
        // The server's name wins, also over a script's address, and is kept
        // as the server wrote it, extension and all.
        {"notes.pdf", "https://portal.example/download.php?id=3", "notes.pdf"},
        {"week 2", "https://portal.example/files/week2.pdf", "week 2"},
        {"../../etc/notes.pdf", "https://portal.example/a.pdf", "notes.pdf"},
        // No name from the server: the address's last segment, decoded.
        {"", "https://portal.example/files/lecture-1.pdf", "lecture-1.pdf"},
        {"", "https://portal.example/files/%D9%85%D8%AD%D8%A7%D8%B6%D8%B1%D8%A9.pdf?v=2#page=3", lecture + ".pdf"},
        {"", "https://portal.example/files/Notes.PDF", "Notes.PDF"},
        // A script's own name is not the file's kind.
        {"", "https://portal.example/download.php?id=3", "download.php.pdf"},
        {"", "https://portal.example/files/syllabus", "syllabus.pdf"},
        // Decoded bytes that are not a readable name stay as written; a
        // decoded separator cannot leave the folder.
        {"", "https://portal.example/files/%FF%FE.pdf", "%FF%FE.pdf"},
        {"", "https://portal.example/files/a%00b.pdf", "a%00b.pdf"},
        {"", "https://portal.example/files/x%2F..%2Fy.pdf", "y.pdf"},
        {"", "https://portal.example/files/%2e%2e", std::nullopt},
        // Nothing to name it by: the viewer's own name stays.
        {"", "https://portal.example/files/", std::nullopt},
        {"", "https://portal.example", std::nullopt},
        {"", "not an address", std::nullopt},
        {"", "data:application/pdf;base64,JVBERi0=", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::pdf_document_name(c.disposition_name, c.document_address), c.expected)
            << c.disposition_name << " | " << c.document_address;
}

}   // namespace
