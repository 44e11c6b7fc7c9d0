# Program tests of the two grid screens in the pseudo-terminal: the editor
# itself, then the report tool reading what it saved.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched OR NOT TARGET rentsched-report)
  return()
endif()
rs_test(grid_program_test ${CMAKE_CURRENT_LIST_DIR}/grid_program_test.cpp DEPS rs_ptyharness rs_session)
target_compile_definitions(grid_program_test PRIVATE RS_REPORT_TOOL="$<TARGET_FILE:rentsched-report>")
add_dependencies(grid_program_test rentsched rentsched-report)
