rs_test(recmgr_engine_test ${CMAKE_CURRENT_LIST_DIR}/engine_test.cpp DEPS rs_recmgr PkgConfig::LIBPQ)
rs_test(recmgr_durability_test ${CMAKE_CURRENT_LIST_DIR}/durability_test.cpp DEPS rs_recmgr PkgConfig::LIBPQ)
rs_test(recmgr_transaction_test ${CMAKE_CURRENT_LIST_DIR}/transaction_test.cpp DEPS rs_recmgr PkgConfig::LIBPQ)
