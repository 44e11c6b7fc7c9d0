rs_test(swap_kernel_tests
  ${CMAKE_CURRENT_LIST_DIR}/vector_policy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/swap_kernel_test.cpp
  DEPS rs_swap)
