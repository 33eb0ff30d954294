# Installation layout, the files that describe the program to a Linux desktop
# and to Windows, and the Debian package. Everything here is filled from the
# identity set in the root CMakeLists.txt.

include(GNUInstallDirs)

get_filename_component(_sorvel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(SORVEL_ICONS_DIR "${_sorvel_root}/desktop/icons")
set(_sorvel_pkg_src "${_sorvel_root}/desktop/packaging")
set(SORVEL_PACKAGING_DIR "${CMAKE_BINARY_DIR}/packaging")

# What the identity block does not carry yet. Each one can be set before this
# file is included, and the value set there wins.
macro(_sorvel_default name value)
  if(NOT DEFINED ${name})
    set(${name} "${value}")
  endif()
endmacro()
_sorvel_default(SORVEL_EXECUTABLE "sorvel_desktop")
_sorvel_default(SORVEL_COMPANY_NAME "Tavrin AI Studio")
_sorvel_default(SORVEL_COPYRIGHT "Copyright © 2026 Tavrin AI Studio")
_sorvel_default(SORVEL_PRODUCT_NAME_AR "سورفل الطالب التعليمية")
_sorvel_default(SORVEL_HOMEPAGE "https://tavrinai.com/sorvel/")
# SORVEL_RELEASE_EPOCH, the day of this release, is set in cmake/reproducible.cmake.
if(SORVEL_PACKAGE_AUTHORS)
  _sorvel_default(SORVEL_MAINTAINER "${SORVEL_PACKAGE_AUTHORS}")
else()
  _sorvel_default(SORVEL_MAINTAINER "Tavrin AI Studio <sorvel@tavrinai.com>")
endif()
# The package description in the identity is empty, and a Debian package, a
# desktop entry and AppStream all need a one-line summary.
if(SORVEL_PACKAGE_DESCRIPTION)
  _sorvel_default(SORVEL_SUMMARY "${SORVEL_PACKAGE_DESCRIPTION}")
else()
  _sorvel_default(SORVEL_SUMMARY "Desktop window for the Sorvel student portal")
endif()
_sorvel_default(SORVEL_SUMMARY_AR "نافذة سطح المكتب لبوابة سورفل التعليمية")

# Dates come from a fixed moment, not the clock, so that two builds of the
# same sources write the same files.
set(_sorvel_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${SORVEL_RELEASE_EPOCH}")
string(TIMESTAMP SORVEL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP SORVEL_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_sorvel_saved_epoch}")

configure_file("${_sorvel_pkg_src}/${SORVEL_IDENTIFIER}.desktop.in"
               "${SORVEL_PACKAGING_DIR}/${SORVEL_IDENTIFIER}.desktop" @ONLY)
configure_file("${_sorvel_pkg_src}/${SORVEL_IDENTIFIER}.metainfo.xml.in"
               "${SORVEL_PACKAGING_DIR}/${SORVEL_IDENTIFIER}.metainfo.xml" @ONLY)
configure_file("${_sorvel_pkg_src}/copyright.in" "${SORVEL_PACKAGING_DIR}/copyright" @ONLY)
configure_file("${_sorvel_pkg_src}/changelog.in" "${SORVEL_PACKAGING_DIR}/changelog" @ONLY)
# Debian wants the changelog compressed at the highest level and without a
# name or time stamp in the gzip header (-n), which also keeps it reproducible.
execute_process(
  COMMAND gzip -9 -n -c "${SORVEL_PACKAGING_DIR}/changelog"
  OUTPUT_FILE "${SORVEL_PACKAGING_DIR}/changelog.gz"
  COMMAND_ERROR_IS_FATAL ANY)

# The Windows resource script. A Windows build adds it to the program's
# sources; elsewhere the packaging tests compile it with windres.
set(SORVEL_RC_ICON "${SORVEL_ICONS_DIR}/icon.ico")
set(SORVEL_RC_MANIFEST "${_sorvel_root}/desktop/windows/sorvel.manifest")
set(SORVEL_WINDOWS_RC "${CMAKE_BINARY_DIR}/windows/sorvel.rc")
configure_file("${_sorvel_root}/desktop/windows/sorvel.rc.in" "${SORVEL_WINDOWS_RC}" @ONLY)
if(WIN32 AND TARGET sorvel_desktop)
  target_sources(sorvel_desktop PRIVATE "${SORVEL_WINDOWS_RC}")
  include("${CMAKE_CURRENT_LIST_DIR}/windows/installer.cmake")
endif()

# Install layout.
if(TARGET sorvel_desktop)
  install(TARGETS sorvel_desktop RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
install(FILES "${SORVEL_PACKAGING_DIR}/${SORVEL_IDENTIFIER}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${SORVEL_PACKAGING_DIR}/${SORVEL_IDENTIFIER}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

set(_sorvel_hicolor "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
foreach(size IN ITEMS 16 24 32 48 64 128 512)
  install(FILES "${SORVEL_ICONS_DIR}/${size}x${size}.png"
          DESTINATION "${_sorvel_hicolor}/${size}x${size}/apps"
          RENAME "${SORVEL_IDENTIFIER}.png")
endforeach()
# The 256-pixel image is kept under its HiDPI name, 128x128@2x.
install(FILES "${SORVEL_ICONS_DIR}/128x128@2x.png"
        DESTINATION "${_sorvel_hicolor}/256x256/apps"
        RENAME "${SORVEL_IDENTIFIER}.png")
install(FILES "${SORVEL_ICONS_DIR}/${SORVEL_IDENTIFIER}.svg"
        DESTINATION "${_sorvel_hicolor}/scalable/apps")

# Debian's documentation directory is named after the package, not after the
# CMake project (which is what CMAKE_INSTALL_DOCDIR would use).
set(_sorvel_docdir "${CMAKE_INSTALL_DATADIR}/doc/${SORVEL_PACKAGE_NAME}")
install(FILES "${SORVEL_PACKAGING_DIR}/copyright" "${SORVEL_PACKAGING_DIR}/changelog.gz"
        DESTINATION "${_sorvel_docdir}")

# The Debian package: sorvel-desktop_<version>_<arch>.deb.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${SORVEL_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${SORVEL_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${SORVEL_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${SORVEL_SUMMARY}")
set(CPACK_PACKAGE_CONTACT "${SORVEL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# Directories the install step creates get 0755 whatever the umask is.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SORVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SORVEL_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY (set above) in front of this as
# the package's one-line synopsis; this is the longer text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sorvel opens the Tavrin AI student portal, written in Arabic and read
from right to left, in a window of its own on the desktop.")
# The program checks spelling in text fields in Arabic and English, and the
# engine quietly checks nothing for a language without its dictionary. Its
# download messages open with emoji, which a desktop without a colour emoji
# font draws as empty boxes. Recommendations, not dependencies: apt installs
# them by default, and the program works without them.
if(TARGET sorvel_desktop)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-ar, hunspell-en-us, fonts-noto-color-emoji")
endif()
# CPack gives every file, folder and archive member of the package the time
# of SOURCE_DATE_EPOCH, and the owner root, when that is set; a caller's own
# value wins, as everywhere.
set(_sorvel_cpack_config "${SORVEL_PACKAGING_DIR}/cpack-project-config.cmake")
file(WRITE "${_sorvel_cpack_config}"
  "if(\"\$ENV{SOURCE_DATE_EPOCH}\" STREQUAL \"\")\n"
  "  set(ENV{SOURCE_DATE_EPOCH} \"${SORVEL_SOURCE_DATE_EPOCH}\")\n"
  "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE "${_sorvel_cpack_config}")
include(CPack)
