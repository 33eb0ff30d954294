# The user's cache folder for what the Windows build fetches or builds once per
# machine (ICU, the WebView2 SDK): $XDG_CACHE_HOME/sorvel, or
# ~/.cache/sorvel. Defines SORVEL_USER_CACHE_DIR in the including directory's
# scope, so every file that needs it includes this one (no include guard).
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(SORVEL_USER_CACHE_DIR "$ENV{XDG_CACHE_HOME}/sorvel")
else()
  set(SORVEL_USER_CACHE_DIR "$ENV{HOME}/.cache/sorvel")
endif()
