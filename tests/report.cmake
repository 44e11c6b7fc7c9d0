# rentsched-report run as a program: import, export, list, refusals.
if(RENTSCHED_FUZZ)
  return()
endif()
rs_test(report_tool_test ${CMAKE_CURRENT_LIST_DIR}/report/report_tool_test.cpp DEPS rs_session rs_store)
target_compile_definitions(report_tool_test PRIVATE RS_REPORT_TOOL="$<TARGET_FILE:rentsched-report>")
add_dependencies(report_tool_test rentsched-report)
