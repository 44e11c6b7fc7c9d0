rs_test(store_report_json_tests ${CMAKE_CURRENT_LIST_DIR}/report_json_test.cpp DEPS rs_store)
rs_test(store_addendum_file_tests ${CMAKE_CURRENT_LIST_DIR}/addendum_file_test.cpp DEPS rs_store rs_recmgr rs_pc)
rs_test(store_journal_format_tests ${CMAKE_CURRENT_LIST_DIR}/journal_format_test.cpp DEPS rs_store)
rs_test(store_address_key_tests ${CMAKE_CURRENT_LIST_DIR}/address_key_test.cpp DEPS rs_store)
