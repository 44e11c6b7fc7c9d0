# Clipboard records as the retrieve list reads, previews and inserts them.
rs_fuzz(fuzz_clip_record ${CMAKE_CURRENT_LIST_DIR}/fuzz_clip_record.cpp DEPS rs_clip rs_pc)
