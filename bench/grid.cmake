# Terminal bytes sent for the grid's two common steps: leaving an adjustment
# field (figures, colours, redraw) and changing between the grid screens.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ)
  return()
endif()
find_package(benchmark REQUIRED)
add_executable(bench_grid ${CMAKE_CURRENT_LIST_DIR}/grid_bench.cpp)
target_link_libraries(bench_grid PRIVATE rs_grid rs_host rs_pc benchmark::benchmark)
target_compile_options(bench_grid PRIVATE ${RS_WARNINGS})
