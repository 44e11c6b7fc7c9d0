# Bytes on the wire and time for the terminal renderer's frames.
if(RENTSCHED_BENCH AND NOT RENTSCHED_FUZZ)
  find_package(benchmark REQUIRED)
  add_executable(bench_term ${CMAKE_CURRENT_LIST_DIR}/term_bench.cpp)
  target_link_libraries(bench_term PRIVATE rs_host benchmark::benchmark)
  target_compile_options(bench_term PRIVATE ${RS_WARNINGS})
endif()
