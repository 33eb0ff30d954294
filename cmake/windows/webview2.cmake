# The WebView2 SDK for the Windows build: the Microsoft.Web.WebView2 package,
# restored by the .NET SDK's own client from a project file that only
# references it, into a cache outside the build tree keyed by its version. It
# is never part of the sources.
#
# Defines:
#   WebView2::headers        the SDK's C++ headers, made to compile with mingw-w64
#   SORVEL_WEBVIEW2_LOADER   WebView2Loader.dll for x64, which goes beside the program
#   SORVEL_WEBVIEW2_LICENSE  the package's licence, shipped with the loader

set(SORVEL_WEBVIEW2_VERSION 1.0.4314.35 CACHE STRING "Version of the Microsoft.Web.WebView2 package")

include("${CMAKE_CURRENT_LIST_DIR}/user_cache.cmake")
set(SORVEL_WEBVIEW2_PACKAGES "${SORVEL_USER_CACHE_DIR}/nuget" CACHE PATH
    "Folder the WebView2 package is restored into")
# NuGet names the package's folder in lower case.
set(_wv2_root "${SORVEL_WEBVIEW2_PACKAGES}/microsoft.web.webview2/${SORVEL_WEBVIEW2_VERSION}")
set(_wv2_native "${_wv2_root}/build/native")

if(NOT EXISTS "${_wv2_native}/include/WebView2.h" OR NOT EXISTS "${_wv2_native}/x64/WebView2Loader.dll")
  find_program(DOTNET dotnet)
  if(NOT DOTNET)
    message(FATAL_ERROR "The WebView2 SDK is restored with the .NET SDK's client, and dotnet is not on PATH")
  endif()
  # The project only exists to name the package; nothing is built from it.
  set(_wv2_project_dir "${CMAKE_BINARY_DIR}/webview2-restore")
  file(WRITE "${_wv2_project_dir}/restore.csproj"
    "<Project Sdk=\"Microsoft.NET.Sdk\">\n"
    "  <PropertyGroup><TargetFramework>net10.0</TargetFramework></PropertyGroup>\n"
    "  <ItemGroup><PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"${SORVEL_WEBVIEW2_VERSION}\" /></ItemGroup>\n"
    "</Project>\n")
  message(STATUS "Restoring Microsoft.Web.WebView2 ${SORVEL_WEBVIEW2_VERSION} into ${SORVEL_WEBVIEW2_PACKAGES}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${DOTNET} restore "${_wv2_project_dir}/restore.csproj" --packages "${SORVEL_WEBVIEW2_PACKAGES}"
    WORKING_DIRECTORY "${_wv2_project_dir}"
    COMMAND_ERROR_IS_FATAL ANY)
endif()

# WebView2.h names "EventToken.h"; mingw-w64 ships it as eventtoken.h, and
# Linux file names are case-sensitive. A forwarding header of the right case,
# in the build tree, is all it needs; the SDK's own files stay as they came.
set(_wv2_case_dir "${CMAKE_BINARY_DIR}/webview2-case")
file(WRITE "${_wv2_case_dir}/EventToken.h.tmp" "#pragma once\n#include <eventtoken.h>\n")
file(COPY_FILE "${_wv2_case_dir}/EventToken.h.tmp" "${_wv2_case_dir}/EventToken.h" ONLY_IF_DIFFERENT)
file(REMOVE "${_wv2_case_dir}/EventToken.h.tmp")

add_library(sorvel_webview2_headers INTERFACE)
# SYSTEM: the generated headers are not held to the project's warnings.
target_include_directories(sorvel_webview2_headers SYSTEM INTERFACE "${_wv2_native}/include" "${_wv2_case_dir}")
# The package and the forwarding header lie in the user's cache and the build
# folder: neither name reaches the debug information.
sorvel_prefix_map_options(_wv2_prefix_map "${SORVEL_WEBVIEW2_PACKAGES}" webview2)
target_compile_options(sorvel_webview2_headers INTERFACE ${_wv2_prefix_map})
add_library(WebView2::headers ALIAS sorvel_webview2_headers)

set(SORVEL_WEBVIEW2_LOADER "${_wv2_native}/x64/WebView2Loader.dll" CACHE INTERNAL "")
set(SORVEL_WEBVIEW2_LICENSE "${_wv2_root}/LICENSE.txt" CACHE INTERNAL "")
set(SORVEL_WEBVIEW2_HEADER "${_wv2_native}/include/WebView2.h" CACHE INTERNAL "")
