# rentsched-report list of 10,000 reports against a list of 1.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched-report)
  return()
endif()
add_executable(bench_list ${CMAKE_CURRENT_LIST_DIR}/list_bench.cpp)
target_link_libraries(bench_list PRIVATE rs_store rs_pc)
target_compile_options(bench_list PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_list PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                              RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_list rentsched-init rentsched-report)
