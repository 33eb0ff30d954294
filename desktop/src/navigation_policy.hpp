#pragma once
// Which hosts the window shows itself: the portal's and Google's sign-in. The
// shell derives everything else from this one list (every other web address
// goes to the default browser while the window stays where it was).

#include <shell/window.hpp>

namespace sorvel {

// The portal's hosts, Google's sign-in, and Google's web and static-content
// domains.
shell::AllowedHosts navigation_allowed_hosts();

}   // namespace sorvel
