# The user's cache folder for what the Windows build fetches or builds once per
# machine (ICU, the WebView2 SDK): $XDG_CACHE_HOME/sorvel, or
# ~/.cache/sorvel. Defines SORVEL_USER_CACHE_DIR.
include_guard(GLOBAL)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(SORVEL_USER_CACHE_DIR "$ENV{XDG_CACHE_HOME}/sorvel")
else()
  set(SORVEL_USER_CACHE_DIR "$ENV{HOME}/.cache/sorvel")
endif()
