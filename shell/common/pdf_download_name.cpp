/*
 * Picks a PDF's name from the response's file name, or failing that from the last segment of the
 * address's path. The decoded segment is used only if percent_decoded accepts it and
 * is_readable_name finds no control character.
 */
#include "common/pdf_download_name.hpp"

#include "common/download_names.hpp"
#include "common/percent_decoding.hpp"

#include <url/url.hpp>

namespace shell {
namespace {

// Well-formed UTF-8 without a control character: a name the student can
// read and every file system keeps as it is.
bool is_readable_name(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x20 || lead == 0x7F)
            return false;
        // The lead byte's high bits give the sequence's length: 0xD9 >> 5 is 6, so two bytes. A
        // stray continuation byte such as 0x80 gets 0 and is refused.
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool ends_in_pdf(std::string_view name) noexcept {
    // A bare ".pdf" has no stem, so it counts as lacking the extension.
    if (name.size() <= 4)
        return false;
    const std::string_view extension = name.substr(name.size() - 4);
    return extension[0] == '.' && (extension[1] | 0x20) == 'p' && (extension[2] | 0x20) == 'd' &&
           (extension[3] | 0x20) == 'f';
}

}   // namespace

std::optional<std::string> pdf_document_name(std::string_view disposition_name, std::string_view document_address) {
    if (std::string given = last_component(disposition_name); !given.empty())
        return given;

    const std::optional<url::Url> address = url::parse(document_address);
    if (!address || address->has_opaque_path())
        return std::nullopt;
    const std::string_view path = address->path_view();
    // A path ending in "/" leaves an empty segment; without any slash, npos + 1 wraps to 0 and the
    // whole path is taken.
    const std::string_view segment = path.substr(path.rfind('/') + 1);
    const std::optional<std::string> decoded = percent_decoded(segment);
    // Reduced after decoding, because "%2F" can bring a slash into the segment.
    std::string name = last_component(decoded && is_readable_name(*decoded) ? std::string_view(*decoded) : segment);
    if (name.empty())
        return std::nullopt;
    if (!ends_in_pdf(name))
        name += ".pdf";
    return name;
}

}   // namespace shell
