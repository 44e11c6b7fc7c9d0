# Program tests of saving while another program holds the data file: the
# editor itself in a pseudo-terminal.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
rs_test(store_program_test ${CMAKE_CURRENT_LIST_DIR}/store_program_test.cpp
        DEPS rs_ptyharness rs_session SQLite::SQLite3)
add_dependencies(store_program_test rentsched)
