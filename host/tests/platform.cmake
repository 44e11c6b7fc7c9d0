rs_test(host_platform_tests ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp DEPS rs_host)
