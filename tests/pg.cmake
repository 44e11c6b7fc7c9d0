rs_test(pg_store_test ${CMAKE_CURRENT_LIST_DIR}/pg_store_test.cpp DEPS rs_store rs_recmgr rs_pc PkgConfig::LIBPQ)
if(NOT RENTSCHED_FUZZ)
  rs_test(pg_tool_test ${CMAKE_CURRENT_LIST_DIR}/pg_tool_test.cpp DEPS rs_session rs_recmgr PkgConfig::LIBPQ)
  target_compile_definitions(pg_tool_test PRIVATE RS_REPORT_TOOL="$<TARGET_FILE:rentsched-report>")
  add_dependencies(pg_tool_test rentsched-report)
endif()
# The demo in the pseudo-terminal against the test server.
if(NOT RENTSCHED_FUZZ AND TARGET rentsched AND TARGET rentsched-report AND TARGET rentsched-init)
  rs_test(pg_demo_program_test ${CMAKE_CURRENT_LIST_DIR}/pg_demo_program_test.cpp DEPS rs_ptyharness rs_recmgr PkgConfig::LIBPQ)
  add_dependencies(pg_demo_program_test rentsched rentsched-report rentsched-init rentsched-form)
endif()
# The shared engine as a loadable module: no program links libpq, and a
# missing module is reported before anything is drawn.
if(NOT RENTSCHED_FUZZ AND TARGET rentsched AND TARGET rentsched-report)
  rs_test(pg_module_program_test ${CMAKE_CURRENT_LIST_DIR}/pg_module_program_test.cpp DEPS rs_ptyharness)
  add_dependencies(pg_module_program_test rentsched rentsched-report rentsched-init rentsched-keys)
endif()
