rs_test(pc_machine_tests ${CMAKE_CURRENT_LIST_DIR}/machine_test.cpp DEPS rs_pc)
