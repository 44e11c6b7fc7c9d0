# Every *_test.cpp here is part of the clipboard's test executable.
file(GLOB rs_clip_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
rs_test(clip_tests ${rs_clip_tests} DEPS rs_clip rs_recmgr rs_pc SQLite::SQLite3)
