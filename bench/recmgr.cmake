# One Update of a 5,088-byte record against one bare SQLite insert-and-commit
# of the same bytes with the same durability.
if(RENTSCHED_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_recmgr ${CMAKE_CURRENT_LIST_DIR}/recmgr_bench.cpp)
  target_link_libraries(bench_recmgr PRIVATE rs_recmgr benchmark::benchmark SQLite::SQLite3)
  target_compile_options(bench_recmgr PRIVATE ${RS_WARNINGS})
endif()
