# The board answers the probe with exactly nine printable ASCII characters; any
# other value could never match and would make every search fail silently.
string(LENGTH "${QUILVANE_BOARD_ID}" _quilvane_id_length)
if(NOT _quilvane_id_length EQUAL 9 OR NOT QUILVANE_BOARD_ID MATCHES "^[ -~]+$")
  message(FATAL_ERROR
    "QUILVANE_BOARD_ID must be exactly 9 printable ASCII characters, got '${QUILVANE_BOARD_ID}'")
endif()
string(REPLACE "\\" "\\\\" _quilvane_id_escaped "${QUILVANE_BOARD_ID}")
string(REPLACE "\"" "\\\"" _quilvane_id_escaped "${_quilvane_id_escaped}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/BoardId.h.in ${CMAKE_BINARY_DIR}/generated/BoardId.h @ONLY)
