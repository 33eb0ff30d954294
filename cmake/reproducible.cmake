# Two builds of the same sources give the same bytes, whatever folder they
# run in, whenever they run and whoever runs them, so that anyone can build a
# release again and compare it with the one published.
#
# SORVEL_SOURCE_DATE_EPOCH is the one moment every time stamp of the build
# stands for: SOURCE_DATE_EPOCH when the caller sets it, else the time of the
# commit the sources are checked out at, else (sources without their git
# history) the day of the release. The packaging steps run with it as their
# SOURCE_DATE_EPOCH (cmake/packaging.cmake, cmake/windows/installer.cmake).

# 2026-12-14 00:00 UTC, the day of this release: the date the packages give,
# and the build's moment where the sources come without their history.
if(NOT DEFINED SORVEL_RELEASE_EPOCH)
  set(SORVEL_RELEASE_EPOCH 1797206400)
endif()

function(_sorvel_commit_epoch out)
  set(${out} "" PARENT_SCOPE)
  find_package(Git QUIET)
  if(NOT GIT_EXECUTABLE)
    return()
  endif()
  # Only this tree's own history counts, not that of a repository the sources
  # were unpacked into; and a clone owned by another user is read all the
  # same, since a silent fallback would give that build other bytes.
  set(git ${GIT_EXECUTABLE} -c safe.directory=* -C "${CMAKE_SOURCE_DIR}")
  execute_process(COMMAND ${git} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT top)
    return()
  endif()
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${CMAKE_SOURCE_DIR}" source)
  if(NOT top STREQUAL source)
    return()
  endif()
  execute_process(COMMAND ${git} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    set(${out} "${epoch}" PARENT_SCOPE)
  endif()
endfunction()

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(SORVEL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  _sorvel_commit_epoch(SORVEL_SOURCE_DATE_EPOCH)
  if(SORVEL_SOURCE_DATE_EPOCH STREQUAL "")
    set(SORVEL_SOURCE_DATE_EPOCH "${SORVEL_RELEASE_EPOCH}")
  endif()
endif()
if(NOT SORVEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH \"${SORVEL_SOURCE_DATE_EPOCH}\" is not a number of seconds")
endif()
message(STATUS "Time stamps of this build: ${SORVEL_SOURCE_DATE_EPOCH} (SOURCE_DATE_EPOCH)")

# The options that keep a folder out of the objects, named NAME there
# instead. Its real path is mapped too: the compiler names the headers of a
# system folder (ICU's, the WebView2 SDK's) by their real path, which differs
# from the one given when the folder lies behind a link.
function(sorvel_prefix_map_options out folder name)
  file(REAL_PATH "${folder}" real)
  set(options "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${folder}=${name}>")
  if(NOT real STREQUAL folder)
    list(APPEND options "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${real}=${name}>")
  endif()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

# Neither the sources' folder nor the build's reaches the objects: not in
# the debug information, not in __FILE__. The build folder comes last, since
# the compiler tries the last map first and the build folder may sit inside
# the sources. Resources (windres) take no such option, and carry no folder.
sorvel_prefix_map_options(_sorvel_source_map "${CMAKE_SOURCE_DIR}" .)
sorvel_prefix_map_options(_sorvel_build_map "${CMAKE_BINARY_DIR}" build)
add_compile_options(${_sorvel_source_map} ${_sorvel_build_map})

if(WIN32)
  # The linker writes the time of the link into the PE header unless told not
  # to; its build id stays off, as it is by default.
  add_link_options(LINKER:--no-insert-timestamp)
endif()
