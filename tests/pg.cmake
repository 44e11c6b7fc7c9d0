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
  # Modules that must be refused without being called.
  foreach(kind old_revision old_entry_is_data old_signature other_revision functions_in_data)
    add_library(pg_fixture_${kind} MODULE ${CMAKE_CURRENT_LIST_DIR}/pg_module_fixture.cpp)
    string(TOUPPER ${kind} upper)
    target_compile_definitions(pg_fixture_${kind} PRIVATE FIXTURE_${upper})
    target_include_directories(pg_fixture_${kind} PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(pg_fixture_${kind} PROPERTIES PREFIX "" OUTPUT_NAME pg_fixture_${kind}
                          LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/pg_fixtures)
    add_dependencies(pg_module_program_test pg_fixture_${kind})
  endforeach()
  target_compile_definitions(pg_module_program_test PRIVATE RS_PG_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/pg_fixtures")
endif()
