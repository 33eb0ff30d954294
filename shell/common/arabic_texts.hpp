#pragma once
// The window's own Arabic texts shown to the student, in UTF-8, for both
// backends: the only file of the shell with bytes outside ASCII. (The Windows
// dialog for a missing web engine speaks English, in
// shell/win32/runtime_missing.hpp.) Each part below stands on its own.

#include <string>
#include <string_view>

namespace shell::texts {

// `text` with every `placeholder` ("{host}", "{count}", ...) replaced by
// `value`.
inline std::string fill(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, start)) {
        out.append(text.substr(start, at - start)).append(value);
        start = at + placeholder.size();
    }
    out.append(text.substr(start));
    return out;
}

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

// --- The window's own pages, bars and prompts --------------------------------

// The page shown when a page of the window cannot be reached. Each failure
// has a heading and an explanation; "{host}" stands for the host asked for.
struct UnreachableWording {
    std::string_view heading;
    std::string_view explanation;
};
inline constexpr UnreachableWording unreachable_offline{
    "لا يوجد اتصال بالإنترنت",
    "جهازك غير متصل بالشبكة الآن. تأكد من الإنترنت، وستُعاد المحاولة تلقائيًا عند عودة الاتصال."};
inline constexpr UnreachableWording unreachable_dns{"تعذّر العثور على الموقع",
                                                    "لم يُعثر على عنوان الخادم {host}. تأكد من اتصالك بالإنترنت."};
inline constexpr UnreachableWording unreachable_refused{
    "رفض الخادم الاتصال", "الخادم {host} لا يستقبل الاتصالات الآن، وقد يكون متوقفًا مؤقتًا."};
inline constexpr UnreachableWording unreachable_timed_out{"انتهت مهلة الاتصال",
                                                          "استغرق الخادم {host} وقتًا طويلًا دون أن يرد."};
inline constexpr UnreachableWording unreachable_other{"تعذّر الاتصال بالموقع",
                                                      "انقطع الاتصال بالخادم {host} قبل أن تكتمل الصفحة."};
inline constexpr UnreachableWording unreachable_tls{
    "الاتصال غير آمن", "شهادة الأمان التي قدّمها الخادم {host} غير صالحة، فلم تُفتح الصفحة حمايةً لبياناتك. "
                       "لا يمكن تجاوز هذا التحذير."};
inline constexpr std::string_view unreachable_page_title = "تعذّر فتح الصفحة";
inline constexpr std::string_view unreachable_retry = "إعادة المحاولة";
inline constexpr std::string_view unreachable_automatic_retry = "ستُعاد المحاولة تلقائيًا.";

// The bar shown after the page's process stopped.
inline constexpr std::string_view crash_notice = "توقفت الصفحة عن العمل بشكل غير متوقع.";
inline constexpr std::string_view crash_reloading = "توقفت الصفحة عن العمل بشكل غير متوقع، وتجري إعادة تحميلها.";
inline constexpr std::string_view crash_reload = "إعادة التحميل";

// The find bar (the window's own, on Linux).
inline constexpr std::string_view find_placeholder = "ابحث في الصفحة";
inline constexpr std::string_view find_previous = "السابق";
inline constexpr std::string_view find_next = "التالي";
inline constexpr std::string_view find_close = "إغلاق";
inline constexpr std::string_view find_no_match = "لا توجد نتائج";
inline constexpr std::string_view find_match_count = "عدد النتائج: {count}";
inline constexpr std::string_view find_many_matches = "عدد النتائج: أكثر من {count}";

// The engine's context menu and file chooser on Linux, whose Arabic
// catalog lacks most of their words.
inline constexpr std::string_view menu_back = "رجوع";
inline constexpr std::string_view menu_forward = "تقدّم";
inline constexpr std::string_view menu_stop = "إيقاف";
inline constexpr std::string_view menu_reload = "إعادة التحميل";
inline constexpr std::string_view menu_copy = "نسخ";
inline constexpr std::string_view menu_cut = "قص";
inline constexpr std::string_view menu_paste = "لصق";
inline constexpr std::string_view menu_paste_as_plain_text = "لصق كنص عادي";
inline constexpr std::string_view menu_delete = "حذف";
inline constexpr std::string_view menu_select_all = "تحديد الكل";
inline constexpr std::string_view menu_open_link = "فتح الرابط";
inline constexpr std::string_view menu_copy_link = "نسخ عنوان الرابط";
inline constexpr std::string_view menu_download_link = "تنزيل الملف المرتبط";
inline constexpr std::string_view menu_copy_image = "نسخ الصورة";
inline constexpr std::string_view menu_copy_image_address = "نسخ عنوان الصورة";
inline constexpr std::string_view menu_download_image = "تنزيل الصورة";
inline constexpr std::string_view menu_copy_video_address = "نسخ عنوان الفيديو";
inline constexpr std::string_view menu_copy_audio_address = "نسخ عنوان الصوت";
inline constexpr std::string_view menu_download_video = "تنزيل الفيديو";
inline constexpr std::string_view menu_download_audio = "تنزيل الصوت";
inline constexpr std::string_view menu_play = "تشغيل";
inline constexpr std::string_view menu_pause = "إيقاف مؤقت";
inline constexpr std::string_view menu_full_screen = "ملء الشاشة";
inline constexpr std::string_view menu_no_guesses = "لا اقتراحات";
inline constexpr std::string_view menu_ignore_spelling = "تجاهل الكلمة";
inline constexpr std::string_view menu_learn_spelling = "إضافة الكلمة إلى القاموس";
inline constexpr std::string_view menu_insert_emoji = "إدراج رمز تعبيري";
inline constexpr std::string_view choose_one_file = "اختر ملفًا";
inline constexpr std::string_view choose_files = "اختر ملفات";

// Permission prompts: "{host}" is the site asking, "{what}" what it asks for.
inline constexpr std::string_view permission_question = "يطلب الموقع {host} {what}.";
inline constexpr std::string_view permission_camera = "استخدام الكاميرا";
inline constexpr std::string_view permission_microphone = "استخدام الميكروفون";
inline constexpr std::string_view permission_camera_and_microphone = "استخدام الكاميرا والميكروفون";
inline constexpr std::string_view permission_screen = "مشاركة الشاشة";
inline constexpr std::string_view permission_notifications = "عرض الإشعارات";
inline constexpr std::string_view permission_location = "معرفة موقعك الجغرافي";
inline constexpr std::string_view permission_allow = "سماح";
inline constexpr std::string_view permission_deny = "رفض";

// The sign-in dialog of a page that asks for a user name and password.
inline constexpr std::string_view sign_in_title = "تسجيل الدخول";
inline constexpr std::string_view sign_in_question = "يطلب الموقع {host} اسم المستخدم وكلمة المرور.";
inline constexpr std::string_view sign_in_realm = "رسالة الموقع: {realm}";
inline constexpr std::string_view sign_in_user = "اسم المستخدم";
inline constexpr std::string_view sign_in_password = "كلمة المرور";
inline constexpr std::string_view sign_in_accept = "دخول";
inline constexpr std::string_view sign_in_cancel = "إلغاء";

// What the window's stand-in and the connecting page say while the first
// document is on its way: "connecting... make sure you are connected to the
// internet", the connecting page's own words.
inline constexpr std::string_view connecting = "جاري الاتصال… تأكد من الإنترنت";

// --- A page that stops responding --------------------------------------------

// The question once the page has not responded for a while: "The page is
// not responding", "You can wait for it to respond, or reload it; a reload
// may lose what you have typed and not yet saved.", and the two answers.
inline constexpr std::string_view unresponsive_heading = "الصفحة لا تستجيب";
inline constexpr std::string_view unresponsive_explanation =
    "يمكنك الانتظار حتى تستجيب، أو إعادة تحميلها؛ وقد يضيع عند إعادة التحميل ما كتبته ولم تحفظه بعد.";
inline constexpr std::string_view unresponsive_wait = "انتظار";
inline constexpr std::string_view unresponsive_reload = "إعادة التحميل";

// --- The Windows web engine could not start ---------------------------------
// The dialog shown when the engine is installed but could not start (its
// absence has a dialog of its own): "Sorvel could not start", "the engine
// that shows the portal's pages could not start", then what the student can
// do, by cause. The runtime's download address follows the advice that
// names it.
inline constexpr std::string_view start_up_failure_title = "تعذّر تشغيل سورفل";
inline constexpr std::string_view start_up_failure_intro = "تعذّر تشغيل محرّك WebView2 الذي يعرض صفحات البوابة.";
inline constexpr std::string_view start_up_failure_folder_in_use =
    "بيانات البرنامج مستخدمة الآن من نافذة أخرى لسورفل، أو من نافذة تُغلق الآن. أغلق نوافذ سورفل الأخرى، وانتظر قليلًا، "
    "ثم افتح البرنامج من جديد.";
inline constexpr std::string_view start_up_failure_disk_full =
    "لا توجد مساحة كافية على القرص. أفرغ بعض المساحة وأعد تشغيل الحاسوب، ثم افتح البرنامج من جديد.";
inline constexpr std::string_view start_up_failure_runtime_uninstalled =
    "أُزيل إصدار WebView2 Runtime الذي يستخدمه البرنامج. أعد تثبيته من الرابط التالي، ثم افتح البرنامج من جديد:";
inline constexpr std::string_view start_up_failure_folder_denied =
    "تعذّر إنشاء مجلد بيانات البرنامج أو فتحه. أعد تشغيل الحاسوب ثم افتح البرنامج من جديد، وإن تكرّر ذلك فأعد تثبيت "
    "البرنامج.";
inline constexpr std::string_view start_up_failure_engine_failed =
    "أغلق نوافذ سورفل الأخرى ثم افتح البرنامج من جديد. وإن تكرّر ذلك فأعد تثبيت WebView2 Runtime من الرابط التالي:";
inline constexpr std::string_view start_up_failure_runtime_link =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

}   // namespace shell::texts
