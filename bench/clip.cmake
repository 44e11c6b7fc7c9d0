# The retrieve list's keys with a few entries and with 20,000 in the file.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ)
  return()
endif()
find_package(benchmark REQUIRED)
add_executable(bench_clip ${CMAKE_CURRENT_LIST_DIR}/clip_bench.cpp)
target_link_libraries(bench_clip PRIVATE rs_clip rs_pc benchmark::benchmark)
target_compile_options(bench_clip PRIVATE ${RS_WARNINGS})
