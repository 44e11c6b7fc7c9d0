# Program tests of rentsched-init: the init file writer and viewer.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched-init)
  return()
endif()
rs_test(init_tool_test ${CMAKE_CURRENT_LIST_DIR}/init_tool_test.cpp DEPS rs_ptyharness rs_session)
add_dependencies(init_tool_test rentsched-init)
