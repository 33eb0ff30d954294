; The Modern UI's own texts in our Arabic. Defined before its Arabic language
; file is read, they take the place of the stock ones there (and only there),
; so that every page a student sees says تثبيت, as our other texts and
; Windows itself do, and none keeps the stock file's spelling slips.

!define MUI_TEXT_WELCOME_INFO_TITLE "مرحبًا بك في مرشد إعداد $(^NameDA)"
!define MUI_TEXT_WELCOME_INFO_TEXT "سيرشدك هذا المرشد خلال تثبيت $(^NameDA).$\r$\n$\r$\nمن المفضّل إغلاق جميع البرامج قبل التثبيت، ليتسنى تحديث ملفات النظام دون الحاجة إلى إعادة تشغيل الحاسوب.$\r$\n$\r$\n$_CLICK"
!define MUI_TEXT_COMPONENTS_TITLE "اختر المكونات"
!define MUI_TEXT_COMPONENTS_SUBTITLE "اختر ميزات $(^NameDA) التي تريد تثبيتها."
!define MUI_TEXT_DIRECTORY_TITLE "اختر مكان التثبيت"
!define MUI_TEXT_DIRECTORY_SUBTITLE "اختر المجلد الذي سيُثبَّت فيه $(^NameDA)."
!define MUI_TEXT_INSTALLING_TITLE "جارٍ التثبيت"
!define MUI_TEXT_INSTALLING_SUBTITLE "يرجى الانتظار ريثما يُثبَّت $(^NameDA)."
!define MUI_TEXT_FINISH_TITLE "اكتمل التثبيت"
!define MUI_TEXT_FINISH_SUBTITLE "انتهى التثبيت بنجاح."
!define MUI_TEXT_ABORT_TITLE "توقف التثبيت"
!define MUI_TEXT_ABORT_SUBTITLE "لم يكتمل التثبيت."
!define MUI_TEXT_FINISH_INFO_TITLE "إنهاء مرشد إعداد $(^NameDA)"
!define MUI_TEXT_FINISH_INFO_TEXT "تم تثبيت $(^NameDA) على هذا الحاسوب.$\r$\n$\r$\nاضغط «إنهاء» لإغلاق مرشد الإعداد."
!define MUI_TEXT_FINISH_RUN "&تشغيل $(^NameDA)"
!define MUI_BUTTONTEXT_FINISH "&إنهاء"
!define MUI_UNTEXT_UNINSTALLING_TITLE "جارٍ الإزالة"
!define MUI_UNTEXT_UNINSTALLING_SUBTITLE "يرجى الانتظار ريثما يُزال $(^NameDA)."
!define MUI_UNTEXT_FINISH_TITLE "اكتملت الإزالة"
!define MUI_UNTEXT_FINISH_SUBTITLE "انتهت الإزالة بنجاح."
!define MUI_UNTEXT_ABORT_TITLE "توقفت الإزالة"
!define MUI_UNTEXT_ABORT_SUBTITLE "لم تكتمل الإزالة."
