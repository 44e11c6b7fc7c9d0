rs_test(print_test ${CMAKE_CURRENT_LIST_DIR}/printer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/layout_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/form_sheet_test.cpp DEPS rs_print PkgConfig::FREETYPE)
if(TARGET print_test)
  target_compile_definitions(print_test PRIVATE RS_LIBERATION_FONT_DIR="${RENTSCHED_LIBERATION_FONT_DIR}")
endif()
