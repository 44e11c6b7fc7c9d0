# Program tests of the recovery journal and of undo: the editor killed, hung
# up and stopped, started again, and the report tool reading what it saved.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched OR NOT TARGET rentsched-report)
  return()
endif()
rs_test(journal_program_test ${CMAKE_CURRENT_LIST_DIR}/journal_program_test.cpp DEPS rs_ptyharness rs_session)
target_compile_definitions(journal_program_test PRIVATE RS_REPORT_TOOL="$<TARGET_FILE:rentsched-report>")
add_dependencies(journal_program_test rentsched rentsched-report)
