rs_test(host_printer_test ${CMAKE_CURRENT_LIST_DIR}/printer_test.cpp DEPS rs_host)
