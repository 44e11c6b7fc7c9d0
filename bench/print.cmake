# The print-only run of a full report as a whole process, against the same
# start-up without the print.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
find_package(benchmark REQUIRED)
add_executable(bench_print ${CMAKE_CURRENT_LIST_DIR}/print_bench.cpp)
target_link_libraries(bench_print PRIVATE benchmark::benchmark)
target_include_directories(bench_print PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_print PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_print PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                               RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_print rentsched rentsched-init rentsched-report rentsched-form)
