#pragma once
// Which addresses the window shows itself. The portal and Google's sign-in
// stay inside; every other web address goes to the default browser while the
// window stays where it was.

#include <shell/window.hpp>
#include <url/url.hpp>

#include <string_view>

namespace sorvel {

enum class NavigationDecision {
    allow,      // the web view goes on
    external,   // handed to the default browser; the web view cancels
};

// The pure decision: scheme and host only, plain byte comparisons on the
// parser's output. Safe from any thread.
NavigationDecision decide_navigation(const url::Url& target) noexcept;

// The same hosts as a list, for the shell to stop outside loads of the
// window's document before any request is sent. A test holds the list and
// decide_navigation to the same answers.
shell::AllowedHosts navigation_allowed_hosts();

// Hands one address to the desktop's default handler, fire and forget.
void open_externally(std::string_view address) noexcept;

// The navigation check attached to the main window's web view: the shell's
// local origin, then the decision plus the hand-off. Keeps no state.
struct NavigationPolicy {
    bool operator()(const url::Url& target) const noexcept;
};

}   // namespace sorvel
