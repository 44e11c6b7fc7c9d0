rs_test(pcl_test ${CMAKE_CURRENT_LIST_DIR}/pcl_reader_test.cpp DEPS rs_pcl)
