#pragma once
// The window's own question for a permission: a task dialog on the window,
// laid out right to left, in Arabic, naming the site and what it asks for,
// with the two answers as its buttons ("allow", "deny"). Closing it, Escape,
// or Enter on its default button deny. The engine's prompt is not used: an
// answer given there may be kept in the engine's profile across runs.

#include "win32.hpp"

#include "common/permission_answers.hpp"

#include <functional>
#include <optional>
#include <string>

namespace shell::win32 {

// Asks the student whether the site of `host` may have `asked`: true for
// "allow", false for "deny", nothing when the question could not be put (the
// request is then refused, and nothing is remembered). Modal on `owner`:
// called from the message loop, never from inside an engine's callback.
// Replaceable, so that a test answers it.
using PermissionQuestion = std::function<std::optional<bool>(HWND owner, const std::string& host, Capabilities asked)>;
PermissionQuestion& permission_question();

// The question as the program asks it.
std::optional<bool> ask_in_task_dialog(HWND owner, const std::string& host, Capabilities asked) noexcept;

}   // namespace shell::win32
