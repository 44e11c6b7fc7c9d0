rs_test(comps_mls_import_tests ${CMAKE_CURRENT_LIST_DIR}/mls_import_test.cpp DEPS rs_comps)
