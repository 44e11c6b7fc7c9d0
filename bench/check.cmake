# rentsched-report check --all of 10,000 reports against list of the same.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched-report)
  return()
endif()
add_executable(bench_check ${CMAKE_CURRENT_LIST_DIR}/check_bench.cpp)
target_link_libraries(bench_check PRIVATE rs_store rs_pc)
target_compile_options(bench_check PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_check PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                               RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_check rentsched-init rentsched-report)
