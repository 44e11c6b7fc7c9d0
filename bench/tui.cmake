# The toolkit's per-draw routines: FormatValue over a screen's worth of
# fields, and a long comment field shown over its rows.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ)
  return()
endif()
find_package(benchmark REQUIRED)
add_executable(bench_tui ${CMAKE_CURRENT_LIST_DIR}/tui_bench.cpp)
target_link_libraries(bench_tui PRIVATE rs_tui rs_host rs_pc benchmark::benchmark)
target_compile_options(bench_tui PRIVATE ${RS_WARNINGS})
