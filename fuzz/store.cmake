# The report JSON reader and the stored-record export.
rs_fuzz(fuzz_report_json ${CMAKE_CURRENT_LIST_DIR}/fuzz_report_json.cpp DEPS rs_store)
rs_fuzz(fuzz_stored_record ${CMAKE_CURRENT_LIST_DIR}/fuzz_stored_record.cpp DEPS rs_store)
