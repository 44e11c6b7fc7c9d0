rs_test(host_journal_test ${CMAKE_CURRENT_LIST_DIR}/journal_test.cpp DEPS rs_host)
