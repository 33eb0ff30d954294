#pragma once
// The program's own fixed texts that the user sees, in UTF-8: the window
// title and the download messages. The shell's texts (its pages, bars and
// prompts) are in shell/common/arabic_texts.hpp, and the Windows dialog for a
// missing web engine in shell/win32/runtime_missing.hpp.

#include <string_view>

namespace sorvel::texts {

// The product, "student", "educational", an em dash, the maker and "AI".
inline constexpr std::string_view window_title = "سورفل الطالب التعليمية — تافرين AI";

// The file name used when the server's name has no usable last component.
inline constexpr std::string_view download_fallback_name = "tavrin-file";

// Shown when a download starts: "downloading..." behind a down-arrow emoji.
// A complete script, evaluated as it is.
inline constexpr std::string_view download_started_script =
    "window.__tvToast&&__tvToast('⬇️ جاري التنزيل…')";

// Shown when a download fails: "we could not download the file, try again".
inline constexpr std::string_view download_failed =
    "⚠️ ما قدرنا ننزّل الملف — جرّب مرة ثانية";

// Put before the saved file's name: "saved in the Downloads folder: ".
inline constexpr std::string_view download_saved_prefix = "✅ انحفظ بمجلد التنزيلات: ";

// Put before the whole path of a saved file that could not take its place in
// the Downloads folder (another program held it open): "the file was saved
// here: ".
inline constexpr std::string_view download_kept_elsewhere_prefix = "✅ انحفظ الملف هون: ";

// A toast of any text is this call around the text as a JSON string.
inline constexpr std::string_view toast_call_open = "window.__tvToast&&__tvToast(";
inline constexpr std::string_view toast_call_close = ")";

}   // namespace sorvel::texts
