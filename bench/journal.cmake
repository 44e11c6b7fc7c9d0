# The recovery journal's cost per typed character (CPU, one write) and the
# editor's key-to-first-byte latency with and without it, in one run.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
find_package(benchmark REQUIRED)
add_executable(bench_journal ${CMAKE_CURRENT_LIST_DIR}/journal_bench.cpp)
target_link_libraries(bench_journal PRIVATE rs_session benchmark::benchmark util)
target_compile_options(bench_journal PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_journal PRIVATE RS_EDITOR="$<TARGET_FILE:rentsched>"
                                                 RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                                 RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_journal rentsched)
