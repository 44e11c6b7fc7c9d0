# The MLS export reader, and library records as the F4 window reads and
# fills them.
rs_fuzz(fuzz_comps_csv ${CMAKE_CURRENT_LIST_DIR}/fuzz_comps_csv.cpp DEPS rs_comps)
rs_fuzz(fuzz_comp_record ${CMAKE_CURRENT_LIST_DIR}/fuzz_comp_record.cpp DEPS rs_grid rs_comps rs_recmgr rs_pc)
