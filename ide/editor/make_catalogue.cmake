# Runs Corvex on a one-script project that logs its catalogue and writes that JSON to OUTPUT.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/catalogue.gmp "{\"proName\":\"catalogue\",\"file\":{\"n\":[\"main.js\"],\"c\":{}},\"scene\":{\"name\":[]}}")
configure_file(${SCRIPT} ${WORK_DIR}/main.js COPYONLY)
execute_process(COMMAND ${CORVEX} ${WORK_DIR}/catalogue.gmp
  WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
string(REGEX MATCH "CATALOGUE:([^\n]*)" _match "${out}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "Corvex did not list its classes (exit ${rc}):\n${out}\n${err}")
endif()
file(WRITE ${OUTPUT}.tmp "${CMAKE_MATCH_1}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
