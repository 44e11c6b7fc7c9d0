# The report desk's first screen over 10,000 reports against rentsched-report
# list, and one filter keystroke's CPU time and writes, in a pseudo-terminal.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched-desk OR NOT TARGET rs_ptyharness)
  return()
endif()
add_executable(bench_desk ${CMAKE_CURRENT_LIST_DIR}/desk_bench.cpp)
target_link_libraries(bench_desk PRIVATE rs_ptyharness rs_store rs_pc util)
target_compile_options(bench_desk PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_desk PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                              RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_desk rentsched-desk rentsched-report rentsched-form)
