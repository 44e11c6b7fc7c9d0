# The printed form and the PDF as whole programs: rentsched-form's RntHP and
# a print-only run read back by the PCL reader, the PDF checked with the
# poppler and qpdf tools, and the editor linking no cairo.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched OR NOT TARGET rentsched-form OR NOT TARGET rentsched-pdf)
  return()
endif()
rs_test(pdf_program_test ${CMAKE_CURRENT_LIST_DIR}/pdf_program_test.cpp
        DEPS rs_ptyharness rs_pcl rs_print rs_store)
add_dependencies(pdf_program_test rentsched rentsched-init rentsched-report rentsched-form rentsched-pdf)
