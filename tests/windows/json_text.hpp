#pragma once

// JSON strings for the Windows test helpers' output. UTF-8 passes through as
// it is, so that the tests compare Arabic titles and addresses byte for byte.

#include <cstdio>
#include <string>
#include <string_view>

namespace sorvel::test {

inline std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}   // namespace sorvel::test
