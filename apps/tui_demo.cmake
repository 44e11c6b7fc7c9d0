# A small test-only program on the toolkit: a multi-row text field and a
# one-key question, run in the pseudo-terminal by tests/tui.cmake.
add_executable(tui-demo ${CMAKE_CURRENT_LIST_DIR}/tui_demo.cpp)
target_link_libraries(tui-demo PRIVATE rs_tui)
target_compile_options(tui-demo PRIVATE ${RS_WARNINGS})
