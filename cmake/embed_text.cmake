# Writes a C++ header that holds a text file as a constexpr string_view, so a
# script can live in its own file and still be a compile-time constant.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<identifier> -P embed_text.cmake
file(READ "${INPUT}" content)
if(content MATCHES "\\)sorvel_embed\"")
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "#pragma once\n// Generated from ${INPUT}; edit that file.\n#include <string_view>\n"
  "namespace sorvel {\ninline constexpr std::string_view ${NAME} = R\"sorvel_embed(${content})sorvel_embed\";\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
