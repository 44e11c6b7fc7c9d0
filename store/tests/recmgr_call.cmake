rs_test(store_recmgr_call_test ${CMAKE_CURRENT_LIST_DIR}/recmgr_call_test.cpp DEPS rs_store rs_recmgr PkgConfig::LIBPQ)
