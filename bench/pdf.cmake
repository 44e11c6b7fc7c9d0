# The print-only run to PDF against the same run to a PCL file, interleaved.
if(NOT RENTSCHED_BENCH OR RENTSCHED_FUZZ OR NOT TARGET rentsched OR NOT TARGET rentsched-pdf)
  return()
endif()
find_package(benchmark REQUIRED)
add_executable(bench_pdf ${CMAKE_CURRENT_LIST_DIR}/pdf_bench.cpp)
target_link_libraries(bench_pdf PRIVATE benchmark::benchmark)
target_include_directories(bench_pdf PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_pdf PRIVATE ${RS_WARNINGS})
target_compile_definitions(bench_pdf PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps"
                                             RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_pdf rentsched rentsched-init rentsched-report rentsched-form rentsched-pdf)
