# Program tests of the command shell (Ctrl+F9) in the pseudo-terminal.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
rs_test(swap_program_test ${CMAKE_CURRENT_LIST_DIR}/swap_program_test.cpp DEPS rs_ptyharness rs_session)
add_dependencies(swap_program_test rentsched)
