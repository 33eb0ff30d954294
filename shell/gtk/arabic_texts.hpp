#pragma once
// The shell's own texts shown to the student, in UTF-8: the only file of the
// shell with bytes outside ASCII. Each part below stands on its own.

#include <string_view>

namespace shell::gtk::texts {

// Unicode isolates: a name or an address written left to right keeps its own
// order inside an Arabic sentence.
inline constexpr std::string_view first_strong_isolate = "\u2068";
inline constexpr std::string_view left_to_right_isolate = "\u2066";
inline constexpr std::string_view pop_directional_isolate = "\u2069";

// Opening an address of another kind (mail, telephone, an application's own
// links) with the desktop's application for it: "Do you want to open this
// link with «<application>»?", the address beneath, and the two answers.
inline constexpr std::string_view open_elsewhere_question_start = "هل تريد فتح هذا الرابط باستخدام «";
inline constexpr std::string_view open_elsewhere_question_end = "»؟";
inline constexpr std::string_view open_elsewhere_yes = "فتح";
inline constexpr std::string_view open_elsewhere_no = "إلغاء";

}   // namespace shell::gtk::texts
