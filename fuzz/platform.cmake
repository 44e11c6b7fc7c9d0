# The model's DOS file services fed random calls on a scratch drive.
rs_fuzz(fuzz_dos_files ${CMAKE_CURRENT_LIST_DIR}/fuzz_dos_files.cpp DEPS rs_pc)
