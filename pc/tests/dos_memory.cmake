rs_test(pc_dos_memory_tests ${CMAKE_CURRENT_LIST_DIR}/dos_memory_test.cpp DEPS rs_pc)
