# rentsched-keys in a pseudo-terminal: keys as each terminal type sends them.
if(RENTSCHED_FUZZ)
  return()
endif()
rs_test(keys_program_test ${CMAKE_CURRENT_LIST_DIR}/keys/keys_program_test.cpp DEPS rs_ptyharness rs_host)
add_dependencies(keys_program_test rentsched-keys)
