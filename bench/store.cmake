# One SaveReport against one bare SQLite insert-and-commit of the same bytes.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ)
  return()
endif()
find_package(benchmark REQUIRED)
add_executable(bench_store ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
target_link_libraries(bench_store PRIVATE rs_store rs_pc SQLite::SQLite3)
target_compile_options(bench_store PRIVATE ${RS_WARNINGS})
