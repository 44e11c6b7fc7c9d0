rs_test(print_test ${CMAKE_CURRENT_LIST_DIR}/printer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/layout_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/form_sheet_test.cpp DEPS rs_print)
