# ICU for the URL parser's IDNA step, on Linux and Windows alike: a static
# ICU 72.1 built from Debian's source by scripts/build-icu.sh, with the data
# trimmed to what UTS #46 needs (icu-data-items.txt) and every symbol renamed
# and hidden. It is built once per machine and target into a cache outside
# the build tree, keyed by the version, the target and the hash of the data
# filter and the build script, and then only linked. Defines ICU::uc.
#
# Linux links it too rather than the system's libicuNN: that library's name
# changes with every Debian release (libicu72 in Debian 12, libicu76 in
# Debian 13), and a package depending on one installs on that release alone.

get_filename_component(_icu_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_icu_version 72.1)
if(WIN32)
  set(_icu_target mingw)
else()
  set(_icu_target linux)
endif()
file(SHA256 "${CMAKE_CURRENT_LIST_DIR}/icu-data-items.txt" _icu_filter_hash)
file(SHA256 "${_icu_root}/scripts/build-icu.sh" _icu_script_hash)
string(SHA256 _icu_key "${_icu_filter_hash}${_icu_script_hash}")
string(SUBSTRING "${_icu_key}" 0 12 _icu_key)
include("${CMAKE_CURRENT_LIST_DIR}/windows/user_cache.cmake")
set(_icu_dir "${SORVEL_USER_CACHE_DIR}/icu-${_icu_version}-${_icu_target}-${_icu_key}")

if(NOT EXISTS "${_icu_dir}/.complete")
  message(STATUS "Building ICU ${_icu_version} (${_icu_target}) into ${_icu_dir} (once per machine)")
  execute_process(COMMAND bash "${_icu_root}/scripts/build-icu.sh" ${_icu_target} "${_icu_dir}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

# Static libraries: the data last, since the common library reads it.
add_library(ICU::data STATIC IMPORTED)
set_target_properties(ICU::data PROPERTIES IMPORTED_LOCATION "${_icu_dir}/lib/libsicudt.a")
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${_icu_dir}/lib/libsicuuc.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_icu_dir}/include"
  # Without it the headers declare every function as imported from a DLL
  # (Windows) or give it default visibility (Linux).
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
# The cache is in the user's home: its folder stays out of the debug
# information of whatever includes the headers, as the sources' does.
sorvel_prefix_map_options(_icu_prefix_map "${_icu_dir}" icu)
set_property(TARGET ICU::uc PROPERTY INTERFACE_COMPILE_OPTIONS "${_icu_prefix_map}")
if(WIN32)
  set_property(TARGET ICU::uc PROPERTY INTERFACE_LINK_LIBRARIES "ICU::data;advapi32")
else()
  find_package(Threads REQUIRED)
  set_property(TARGET ICU::uc PROPERTY INTERFACE_LINK_LIBRARIES "ICU::data;Threads::Threads;${CMAKE_DL_LIBS}")
  # The symbols are hidden already; this keeps anything of the two archives
  # out of the program's dynamic symbol table even if one were not.
  set_property(TARGET ICU::uc PROPERTY INTERFACE_LINK_OPTIONS "LINKER:--exclude-libs,libsicuuc.a:libsicudt.a")
endif()
