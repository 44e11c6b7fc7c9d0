# The recovery journal's reader.
rs_fuzz(fuzz_journal ${CMAKE_CURRENT_LIST_DIR}/fuzz_journal.cpp DEPS rs_store)
