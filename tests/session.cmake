# Program tests of start-up, the init and exchange files and the session
# loop: the editor itself in a pseudo-terminal.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
rs_test(session_program_test ${CMAKE_CURRENT_LIST_DIR}/session_program_test.cpp DEPS rs_ptyharness rs_session)
add_dependencies(session_program_test rentsched)
