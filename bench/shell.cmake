# The shell escape in a pseudo-terminal against the same shell on its own.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
add_executable(bench_shell ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
target_include_directories(bench_shell PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_shell PRIVATE util)
target_compile_options(bench_shell PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_shell PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                               RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_shell rentsched rentsched-init rentsched-report)
