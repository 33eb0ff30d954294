# Pipes probe_input.jsonl through url_probe and compares with probe_expected.jsonl.
# "{portal}" in both files stands for this build's portal host, "{PORTAL}" for
# it in capitals, so that a build for another portal checks its own decisions.
string(TOUPPER "${PORTAL_HOST}" portal_in_capitals)
foreach(name INPUT EXPECTED)
  file(READ "${${name}}" text)
  string(REPLACE "{portal}" "${PORTAL_HOST}" text "${text}")
  string(REPLACE "{PORTAL}" "${portal_in_capitals}" text "${text}")
  set(${name}_TEXT "${text}")
endforeach()
set(input_file "${CMAKE_CURRENT_BINARY_DIR}/probe_input_for_this_build.jsonl")
file(WRITE "${input_file}" "${INPUT_TEXT}")
execute_process(COMMAND "${PROBE}" INPUT_FILE "${input_file}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "url_probe exited with ${rc}")
endif()
if(NOT out STREQUAL EXPECTED_TEXT)
  message(FATAL_ERROR "url_probe output differs.\n--- expected\n${EXPECTED_TEXT}--- got\n${out}")
endif()
