rs_test(host_term_test
        ${CMAKE_CURRENT_LIST_DIR}/key_decoder_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/cp437_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/terminal_render_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/terminal_console_test.cpp
        DEPS rs_host PkgConfig::VTERM util)
