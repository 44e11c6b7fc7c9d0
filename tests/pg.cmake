rs_test(pg_store_test ${CMAKE_CURRENT_LIST_DIR}/pg_store_test.cpp DEPS rs_store rs_recmgr rs_pc)
