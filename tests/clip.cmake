# Program tests of the text clipboard in the pseudo-terminal: the editor itself.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
rs_test(clip_program_test ${CMAKE_CURRENT_LIST_DIR}/clip_program_test.cpp DEPS rs_ptyharness rs_session)
add_dependencies(clip_program_test rentsched)
