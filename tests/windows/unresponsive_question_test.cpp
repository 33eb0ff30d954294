// The question about a page that stops responding, shown for real under
// Wine: Arabic, right to left, its two answers, and closed by the window.

#include "text.hpp"
#include "unresponsive_question.hpp"
#include "win32.hpp"

#include "common/arabic_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using shell::win32::CloseQuestion;
using shell::win32::to_utf16;
using shell::win32::UnresponsiveAnswer;

// The task dialog owned by `owner`, on this thread.
HWND dialog_of(HWND owner) {
    struct Search {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    // The callback has no captures, so that it converts to the plain function pointer Win32 takes;
    // `search` travels through the LPARAM instead. The enumeration is synchronous, so the local
    // outlives every use of the pointer.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* looking = reinterpret_cast<Search*>(data);
            // The owner itself is also a window of this thread, but it was created without an
            // owner, so it is skipped here.
            if (GetWindow(window, GW_OWNER) != looking->owner)
                return TRUE;
            // Returning FALSE stops at the first match; with no match `found` stays null.
            looking->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Pairs each descendant window, nested ones included, with its text, cut to 511 characters by the
// buffer. A window without text still gets an entry, with an empty string.
std::vector<std::pair<HWND, std::wstring>> texts_in(HWND dialog) {
    std::vector<std::pair<HWND, std::wstring>> found;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t text[512] = {};
            GetWindowTextW(child, text, 512);
            reinterpret_cast<std::vector<std::pair<HWND, std::wstring>>*>(data)->emplace_back(child, text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Needs an exact match of the whole text and takes the first in enumeration order; null when there
// is none.
HWND child_with_text(HWND dialog, std::string_view text) {
    const std::wstring wanted = to_utf16(text);
    for (const auto& [child, shown] : texts_in(dialog))
        if (shown == wanted)
            return child;
    return nullptr;
}

TEST(UnresponsiveQuestion, AsksInArabicRightToLeftAndAnswersWhatWasChosen) {
    HWND owner = CreateWindowExW(0, L"STATIC", to_utf16("سورفل").c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                                 480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // With a null owner, dialog_of would match any unowned window of the thread.
    ASSERT_NE(owner, nullptr);
    enum class Act { press_wait, press_reload, escape, close };
    const struct {
        Act act;
        UnresponsiveAnswer answer;
    } cases[] = {
        {Act::press_reload, UnresponsiveAnswer::reload},
        {Act::press_wait, UnresponsiveAnswer::wait},
        // The close box (and Escape) loses nothing: it waits.
        {Act::escape, UnresponsiveAnswer::wait},
        // Closed by the window, as when the page responds again.
        {Act::close, UnresponsiveAnswer::closed},
    };
    for (const auto& each : cases) {
        bool opened = false;
        const UnresponsiveAnswer answer = shell::win32::ask_whether_to_wait(owner, [&](const CloseQuestion& close) {
            opened = true;
            HWND dialog = dialog_of(owner);
            // A failed ASSERT returns from this lambda only, not from the test.
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
            wchar_t title[64] = {};
            GetWindowTextW(dialog, title, 64);
            EXPECT_EQ(std::wstring(title), to_utf16("سورفل"));
            HWND wait = child_with_text(dialog, shell::texts::unresponsive_wait);
            HWND reload = child_with_text(dialog, shell::texts::unresponsive_reload);
            EXPECT_NE(wait, nullptr);
            EXPECT_NE(reload, nullptr);
            switch (each.act) {
            // Posting queues the click and returns at once, so this callback finishes before the
            // button handles it.
            case Act::press_wait: PostMessageW(wait, BM_CLICK, 0, 0); break;
            case Act::press_reload: PostMessageW(reload, BM_CLICK, 0, 0); break;
            case Act::escape: PostMessageW(dialog, WM_CLOSE, 0, 0); break;
            case Act::close: close(); break;
            }
        });
        // The checks inside the callback prove nothing if it never ran.
        EXPECT_TRUE(opened);
        // On failure the number printed is the position in Act: 2 means escape.
        EXPECT_EQ(answer, each.answer) << static_cast<int>(each.act);
    }
    DestroyWindow(owner);
}

}   // namespace
