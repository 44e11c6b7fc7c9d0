rs_test(host_memory_image_test ${CMAKE_CURRENT_LIST_DIR}/memory_image_test.cpp DEPS rs_host)
