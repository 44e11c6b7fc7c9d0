# The report's own save: a save nobody came between against the save as it
# was made before the merge, a merge against a plain save, and each against
# a bare write of the same bytes (SQLite and PostgreSQL), in process and as
# the editor in a pseudo-terminal.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched OR NOT TARGET rentsched-report)
  return()
endif()
add_executable(bench_save ${CMAKE_CURRENT_LIST_DIR}/save_bench.cpp)
target_link_libraries(bench_save PRIVATE rs_session rs_store rs_recmgr rs_pc SQLite::SQLite3 PkgConfig::LIBPQ util)
target_compile_options(bench_save PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_save PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                              RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_save rentsched rentsched-report)
if(TARGET rentsched-pg)
  add_dependencies(bench_save rentsched-pg)
endif()
