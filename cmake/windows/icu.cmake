# ICU for the Windows build: a static ICU 72.1 cross-built from Debian's
# source by scripts/build-icu-mingw.sh, with the data trimmed to what UTS #46
# needs (icu-data-items.txt). It is built once per machine into a
# cache outside the build tree, keyed by the version and by the hash of the
# data filter and the build script, and then only linked. Defines ICU::uc.

set(_icu_version 72.1)
file(SHA256 "${CMAKE_CURRENT_LIST_DIR}/icu-data-items.txt" _icu_filter_hash)
file(SHA256 "${PROJECT_SOURCE_DIR}/scripts/build-icu-mingw.sh" _icu_script_hash)
string(SHA256 _icu_key "${_icu_filter_hash}${_icu_script_hash}")
string(SUBSTRING "${_icu_key}" 0 12 _icu_key)
include("${CMAKE_CURRENT_LIST_DIR}/user_cache.cmake")
set(SORVEL_ICU_MINGW_DIR "${SORVEL_USER_CACHE_DIR}/icu-${_icu_version}-mingw-${_icu_key}" CACHE PATH
    "Static ICU for mingw-w64 (built there when missing)")

if(NOT EXISTS "${SORVEL_ICU_MINGW_DIR}/.complete")
  message(STATUS "Building ICU ${_icu_version} for mingw-w64 into ${SORVEL_ICU_MINGW_DIR} (once per machine)")
  execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-icu-mingw.sh" "${SORVEL_ICU_MINGW_DIR}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

# Static libraries: the data last, since the common library reads it.
add_library(ICU::data STATIC IMPORTED)
set_target_properties(ICU::data PROPERTIES IMPORTED_LOCATION "${SORVEL_ICU_MINGW_DIR}/lib/libsicudt.a")
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${SORVEL_ICU_MINGW_DIR}/lib/libsicuuc.a"
  INTERFACE_INCLUDE_DIRECTORIES "${SORVEL_ICU_MINGW_DIR}/include"
  # Without it the headers declare every function as imported from a DLL.
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES "ICU::data;advapi32")
