# Program tests of the form editor's screens 3 to 5 in the pseudo-terminal.
# They run the editor itself, so they are declared once it is built here.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
rs_test(form_program_test ${CMAKE_CURRENT_LIST_DIR}/form_program_test.cpp DEPS rs_ptyharness rs_session)
add_dependencies(form_program_test rentsched)
