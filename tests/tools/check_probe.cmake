# Pipes probe_input.jsonl through url_probe and compares with probe_expected.jsonl.
execute_process(COMMAND "${PROBE}" INPUT_FILE "${INPUT}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "url_probe exited with ${rc}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "url_probe output differs.\n--- expected\n${expected}--- got\n${out}")
endif()
