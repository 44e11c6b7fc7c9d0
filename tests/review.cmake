# Program test of the review in the editor (F6), on a report stored by the
# report tool.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched OR NOT TARGET rentsched-report)
  return()
endif()
rs_test(review_program_test ${CMAKE_CURRENT_LIST_DIR}/review_program_test.cpp DEPS rs_ptyharness rs_session)
target_compile_definitions(review_program_test PRIVATE RS_REPORT_TOOL="$<TARGET_FILE:rentsched-report>")
add_dependencies(review_program_test rentsched rentsched-report)
