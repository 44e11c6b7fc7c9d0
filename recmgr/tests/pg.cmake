rs_test(recmgr_pg_engine_test ${CMAKE_CURRENT_LIST_DIR}/pg_engine_test.cpp DEPS rs_recmgr PkgConfig::LIBPQ)
