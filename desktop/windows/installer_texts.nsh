; Every text of the installer and uninstaller that the Modern UI's own
; language files do not already carry, in Arabic (read right to left) and
; English. The installer picks the language of the user's Windows, and Arabic
; for any language it has no texts in.

LangString RuntimeMissing ${LANG_ARABIC} "يعرض $(^Name) البوابة بواسطة Microsoft Edge WebView2 Runtime، وهو غير مثبّت لهذا المستخدم على هذا الحاسوب.$\r$\n$\r$\nسيتابع الإعداد تثبيت $(^Name). قبل أن تشغّل $(^Name)، ثبّت WebView2 Runtime من صفحة Microsoft:$\r$\n${RUNTIME_PAGE}$\r$\n$\r$\nهل تريد فتح صفحة التنزيل الآن؟"
LangString RuntimeMissing ${LANG_ENGLISH} "$(^Name) shows the portal with the Microsoft Edge WebView2 Runtime, and it is not installed for this user on this computer.$\r$\n$\r$\nSetup goes on and installs $(^Name). Before you start $(^Name), install the WebView2 Runtime from Microsoft's page:$\r$\n${RUNTIME_PAGE}$\r$\n$\r$\nOpen the download page now?"
LangString RuntimeMissingDetail ${LANG_ARABIC} "WebView2 Runtime غير مثبّت: ${RUNTIME_PAGE}"
LangString RuntimeMissingDetail ${LANG_ENGLISH} "The WebView2 Runtime is not installed: ${RUNTIME_PAGE}"

LangString ProgramSection ${LANG_ARABIC} "$(^Name) (مطلوب)"
LangString ProgramSection ${LANG_ENGLISH} "$(^Name) (required)"
LangString DesktopSection ${LANG_ARABIC} "اختصار على سطح المكتب"
LangString DesktopSection ${LANG_ENGLISH} "Desktop shortcut"

LangString UninstallHeader ${LANG_ARABIC} "إزالة $(^Name)"
LangString UninstallHeader ${LANG_ENGLISH} "Uninstall $(^Name)"
LangString UninstallSubheader ${LANG_ARABIC} "إزالة $(^Name) من هذا الحاسوب."
LangString UninstallSubheader ${LANG_ENGLISH} "Remove $(^Name) from this computer."
LangString UninstallFolder ${LANG_ARABIC} "ستتم إزالة $(^Name) من المجلد:"
LangString UninstallFolder ${LANG_ENGLISH} "$(^Name) will be removed from this folder:"
LangString RemoveData ${LANG_ARABIC} "إزالة بياناتي أيضًا (تسجيل الدخول وما حفظه الموقع)"
LangString RemoveData ${LANG_ENGLISH} "Also remove my data (sign-in and what the site saved)"
LangString KeepDataNote ${LANG_ARABIC} "إن لم تختر ذلك، تبقى بياناتك لتثبيت قادم."
LangString KeepDataNote ${LANG_ENGLISH} "Unless you choose this, your data stays for a later installation."
