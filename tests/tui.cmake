# The toolkit as a whole program in the pseudo-terminal (tui-demo).
if(RENTSCHED_FUZZ)
  return()
endif()
rs_test(tui_program_test ${CMAKE_CURRENT_LIST_DIR}/tui_program_test.cpp DEPS rs_ptyharness)
add_dependencies(tui_program_test tui-demo)
