# One SaveReport through the shared engine against one bare INSERT ... ON
# CONFLICT of the same bytes, on the benchmark's own PostgreSQL server.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ)
  return()
endif()
find_package(benchmark REQUIRED)
add_executable(bench_pg ${CMAKE_CURRENT_LIST_DIR}/pg_bench.cpp)
target_link_libraries(bench_pg PRIVATE rs_store rs_recmgr rs_pc PkgConfig::LIBPQ)
target_compile_options(bench_pg PRIVATE ${RS_WARNINGS})
