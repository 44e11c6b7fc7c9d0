# Start-up to the first quiet screen against vim and nano, in a pseudo-terminal.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_include_directories(bench_startup PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_startup PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_startup PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                                 RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_startup rentsched rentsched-init rentsched-report)
