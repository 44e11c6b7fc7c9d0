# The comparables library: the F4 window over 10,000 entries, a save with
# the library's write, and comps import against the sqlite3 shell.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched-report)
  return()
endif()
add_executable(bench_comps ${CMAKE_CURRENT_LIST_DIR}/comps_bench.cpp)
target_link_libraries(bench_comps PRIVATE rs_comps rs_store rs_pc)
target_compile_options(bench_comps PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_comps PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                               RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_comps rentsched-init rentsched-report)
