// Where a download goes and what the page says about it. The handler keeps
// nothing between calls, so the shell may call it from any thread.

#include "download_handler.hpp"

#include "texts.hpp"

#include <cstdint>
#include <type_traits>
#include <variant>

namespace sorvel {
namespace {

constexpr char32_t replacement_character = U'\uFFFD';

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// Decodes UTF-8 the way browsers do: each maximal invalid subsequence
// (overlong forms, surrogates, values past U+10FFFF, cut-short sequences)
// becomes one U+FFFD, so what reaches the page is always valid text.
template <class Visit> void for_each_code_point(std::string_view bytes, Visit visit) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            visit(static_cast<char32_t>(lead));
            ++i;
            continue;
        }
        int continuation_count = 0;
        char32_t code_point = 0;
        std::uint8_t lower = 0x80;
        std::uint8_t upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation_count = 1;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation_count = 2;
            code_point = lead & 0x0F;
            if (lead == 0xE0)
                lower = 0xA0;   // overlong
            if (lead == 0xED)
                upper = 0x9F;   // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation_count = 3;
            code_point = lead & 0x07;
            if (lead == 0xF0)
                lower = 0x90;   // overlong
            if (lead == 0xF4)
                upper = 0x8F;   // past U+10FFFF
        } else {
            visit(replacement_character);
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        bool complete = true;
        for (int n = 0; n < continuation_count; ++n, ++next) {
            if (next >= bytes.size()) {
                complete = false;
                break;
            }
            const auto byte = static_cast<std::uint8_t>(bytes[next]);
            if (byte < lower || byte > upper) {
                complete = false;
                break;
            }
            lower = 0x80;
            upper = 0xBF;
            code_point = (code_point << 6) | (byte & 0x3F);
        }
        visit(complete ? code_point : replacement_character);
        i = next;
    }
}

std::string valid_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for_each_code_point(bytes, [&](char32_t code_point) { append_utf8(text, code_point); });
    return text;
}

// The proposed destination's last component, joined to the Downloads folder.
// A proposal without a file name of its own ("", "/", ".../..", ".../.")
// gets the fallback name rather than naming the folder or its parent.
std::filesystem::path destination_in(const std::filesystem::path& downloads_dir,
                                     const std::filesystem::path& proposed) {
    std::filesystem::path name = proposed.filename();
    if (name.empty() || name == "." || name == "..")
        name = std::filesystem::path(std::string(texts::download_fallback_name));
    return downloads_dir / name;
}

std::string saved_message(const std::optional<std::filesystem::path>& path) {
    std::string message(texts::download_saved_prefix);
    if (path)
        message += valid_utf8(path->filename().native());
    return message;
}

void show(shell::Webview& webview, std::string_view toast_script) {
    // A toast that cannot be shown costs the user a message, never the
    // download, so the failure goes no further.
    (void)webview.evaluate_script(toast_script);
}

} // namespace

DownloadHandler::DownloadHandler(std::optional<std::filesystem::path> downloads_dir)
    : downloads_dir_(std::move(downloads_dir)) {}

bool DownloadHandler::operator()(shell::Webview& webview, const shell::DownloadEvent& event) const noexcept {
    try {
        std::visit(
            [&](const auto& happened) {
                using Event = std::decay_t<decltype(happened)>;
                if constexpr (std::is_same_v<Event, shell::DownloadRequested>) {
                    if (downloads_dir_)
                        happened.destination = destination_in(*downloads_dir_, happened.destination);
                    show(webview, texts::download_started_script);
                } else {
                    const std::string message =
                        happened.success ? saved_message(happened.path) : std::string(texts::download_failed);
                    show(webview, toast_call(message));
                }
            },
            event);
    } catch (...) {
        // Only memory can run out here; the download itself still goes on.
    }
    return true;
}

std::string toast_call(std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string script(texts::toast_call_open);
    script += '"';
    for_each_code_point(text, [&](char32_t code_point) {
        switch (code_point) {
        case U'"': script += "\\\""; break;
        case U'\\': script += "\\\\"; break;
        case U'\b': script += "\\b"; break;
        case U'\t': script += "\\t"; break;
        case U'\n': script += "\\n"; break;
        case U'\f': script += "\\f"; break;
        case U'\r': script += "\\r"; break;
        default:
            if (code_point < 0x20) {
                script += "\\u00";
                script += hex_digits[code_point >> 4];
                script += hex_digits[code_point & 0xF];
            } else {
                append_utf8(script, code_point);
            }
        }
    });
    script += '"';
    script += texts::toast_call_close;
    return script;
}

} // namespace sorvel
