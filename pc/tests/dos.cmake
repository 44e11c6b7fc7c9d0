rs_test(pc_dos_tests
  ${CMAKE_CURRENT_LIST_DIR}/dos_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_exec_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crt_test.cpp
  DEPS rs_pc)
