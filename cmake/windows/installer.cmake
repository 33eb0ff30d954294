# The Windows installer, Sorvel-<version>-setup.exe in the build folder: the
# stripped program (and the WebView2 loader with its licence when the program
# loads one) packed by NSIS's makensis from desktop/windows/installer.nsi.
# `cmake --build --preset windows --target installer` makes it; the default
# build does too, so that its tests always find it.
#
# Included from cmake/packaging.cmake, which sets the identity variables.

find_program(SORVEL_MAKENSIS makensis REQUIRED)

set(SORVEL_INSTALLER "${CMAKE_BINARY_DIR}/${SORVEL_PRODUCT_NAME}-${SORVEL_VERSION}-setup.exe")
set(SORVEL_INSTALLER_STAGE "${CMAKE_BINARY_DIR}/installer-stage")
set(_nsi "${_sorvel_root}/desktop/windows/installer.nsi")
set(_nsi_texts "${_sorvel_root}/desktop/windows/installer_texts.nsh"
               "${_sorvel_root}/desktop/windows/installer_texts_arabic.nsh"
               "${_sorvel_root}/desktop/windows/installer_scope.nsh")
set(_program "${SORVEL_EXECUTABLE}.exe")

set(_stage_commands
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${SORVEL_INSTALLER_STAGE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${SORVEL_INSTALLER_STAGE}"
  # The debug information stays in the build; users get the program alone.
  # strip writes a time into the PE header again: the build's moment.
  COMMAND ${CMAKE_COMMAND} -E env "SOURCE_DATE_EPOCH=${SORVEL_SOURCE_DATE_EPOCH}"
          ${CMAKE_STRIP} --strip-all -o "${SORVEL_INSTALLER_STAGE}/${_program}" "$<TARGET_FILE:sorvel_desktop>")
set(_loader_define)
set(_loader_files)
if(SORVEL_WEBVIEW2_LOADER)
  list(APPEND _stage_commands
    COMMAND ${CMAKE_COMMAND} -E copy "${SORVEL_WEBVIEW2_LOADER}" "${SORVEL_INSTALLER_STAGE}/WebView2Loader.dll"
    COMMAND ${CMAKE_COMMAND} -E copy "${SORVEL_WEBVIEW2_LICENSE}" "${SORVEL_INSTALLER_STAGE}/WebView2Loader.LICENSE.txt")
  set(_loader_define -DLOADER)
  set(_loader_files "${SORVEL_WEBVIEW2_LOADER}" "${SORVEL_WEBVIEW2_LICENSE}")
endif()

add_custom_command(
  OUTPUT "${SORVEL_INSTALLER}"
  ${_stage_commands}
  # -WX: a text missing in one language is a warning, and fails the build.
  # SetDateSave off: makensis would store each file's time, the time it was
  # staged, for the installed copy; without it two builds differ. Its own PE
  # header keeps the time stamp of the NSIS stub, the same in every build.
  COMMAND ${SORVEL_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 "-XSetDateSave off"
          "-DPRODUCT=${SORVEL_PRODUCT_NAME}"
          "-DVERSION=${SORVEL_VERSION}"
          "-DVERSION4=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0"
          "-DCOMPANY=${SORVEL_COMPANY_NAME}"
          "-DCOPYRIGHT=${SORVEL_COPYRIGHT}"
          "-DIDENTIFIER=${SORVEL_IDENTIFIER}"
          "-DHOMEPAGE=${SORVEL_HOMEPAGE}"
          "-DICON=${SORVEL_ICONS_DIR}/icon.ico"
          "-DSTAGE=${SORVEL_INSTALLER_STAGE}"
          "-DPROGRAM=${_program}"
          ${_loader_define}
          "-DOUTFILE=${SORVEL_INSTALLER}"
          "${_nsi}"
  DEPENDS sorvel_desktop "${_nsi}" ${_nsi_texts} "${SORVEL_ICONS_DIR}/icon.ico" ${_loader_files}
  COMMENT "Packing ${SORVEL_PRODUCT_NAME}-${SORVEL_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(installer ALL DEPENDS "${SORVEL_INSTALLER}")
