# Every *_test.cpp here is part of the toolkit's test executable.
file(GLOB rs_tui_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
rs_test(tui_toolkit_tests ${rs_tui_tests} DEPS rs_tui)
