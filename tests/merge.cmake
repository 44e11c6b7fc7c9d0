# Two and three editors on one report, each in a pseudo-terminal of its own,
# on the embedded engine and on the shared engine's test server.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched OR NOT TARGET rentsched-report)
  return()
endif()
rs_test(merge_program_test ${CMAKE_CURRENT_LIST_DIR}/merge_program_test.cpp DEPS rs_ptyharness rs_session PkgConfig::LIBPQ)
add_dependencies(merge_program_test rentsched rentsched-report)
if(TARGET rentsched-pg)
  add_dependencies(merge_program_test rentsched-pg)
endif()
