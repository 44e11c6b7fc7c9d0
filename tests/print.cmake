# Program tests of the print-only run: the editor itself, with and without a
# terminal, printing to a file, a command, or a refused destination.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched OR NOT TARGET rentsched-init)
  return()
endif()
rs_test(print_program_test ${CMAKE_CURRENT_LIST_DIR}/print_program_test.cpp DEPS rs_ptyharness rs_session)
add_dependencies(print_program_test rentsched rentsched-init)
