# The comparables library in the editor, in the pseudo-terminal, and the
# report tool reading what it saved.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched OR NOT TARGET rentsched-report)
  return()
endif()
rs_test(comps_program_test ${CMAKE_CURRENT_LIST_DIR}/comps_program_test.cpp DEPS rs_ptyharness rs_session)
target_compile_definitions(comps_program_test PRIVATE RS_REPORT_TOOL="$<TARGET_FILE:rentsched-report>")
add_dependencies(comps_program_test rentsched rentsched-report)
