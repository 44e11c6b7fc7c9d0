rs_test(desk_test ${CMAKE_CURRENT_LIST_DIR}/desk_test.cpp DEPS rs_desk)
if(NOT RENTSCHED_FUZZ AND RENTSCHED_TESTS)
  # The demo's settings come from the tool that writes the demo's init file.
  target_compile_definitions(desk_test PRIVATE RS_INIT_TOOL="$<TARGET_FILE:rentsched-init>")
  add_dependencies(desk_test rentsched-init)
endif()
