# Create specifications, and stored files that may be anything.
rs_fuzz(fuzz_recmgr_spec ${CMAKE_CURRENT_LIST_DIR}/recmgr/spec_fuzz.cpp DEPS rs_recmgr)
rs_fuzz(fuzz_recmgr_file ${CMAKE_CURRENT_LIST_DIR}/recmgr/file_fuzz.cpp DEPS rs_recmgr)
