# rentsched-pdf: a print as PDF; the only program that links cairo.
add_executable(rentsched-pdf ${CMAKE_CURRENT_LIST_DIR}/rentsched_pdf.cpp)
target_link_libraries(rentsched-pdf PRIVATE rs_pdf rs_version)
target_compile_options(rentsched-pdf PRIVATE ${RS_WARNINGS})
# Only the libraries it calls: the conversion runs on every PDF print.
target_link_options(rentsched-pdf PRIVATE -Wl,--as-needed)
