# The swap kernel: writing and reading the image against dd of the same
# bytes, and RunSwapped against spawn-and-wait of the same program.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ)
  return()
endif()
add_executable(bench_swap ${CMAKE_CURRENT_LIST_DIR}/swap_bench.cpp)
target_link_libraries(bench_swap PRIVATE rs_swap rs_pc)
target_compile_options(bench_swap PRIVATE ${RS_WARNINGS})
