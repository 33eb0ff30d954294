#pragma once
// What the window's own questions (a permission, a page that stops
// responding) share: the task dialog of version 6 of the common controls,
// and the title of the window they are asked on.

#include "win32.hpp"

#include <commctrl.h>

#include <string>

namespace shell::win32 {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// TaskDialogIndirect, or null where the process has no version 6 of the
// common controls (the program's manifest asks for it). Looked up rather
// than linked, so that a process without it still starts; the library stays
// loaded for the run.
TaskDialogIndirectFunction task_dialog() noexcept;

// The title of `window`; empty for none.
std::wstring window_title(HWND window);

}   // namespace shell::win32
