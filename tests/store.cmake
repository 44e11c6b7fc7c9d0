# Program tests of saving while another program holds the data file: the
# editor itself in a pseudo-terminal.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
rs_test(store_program_test ${CMAKE_CURRENT_LIST_DIR}/store_program_test.cpp
        DEPS rs_ptyharness rs_session SQLite::SQLite3)
add_dependencies(store_program_test rentsched)
# Messages that name their cause, from the tools and the editor, PostgreSQL
# among them.
if(TARGET rentsched-report AND TARGET rentsched-pg)
  rs_test(cause_program_test ${CMAKE_CURRENT_LIST_DIR}/cause_program_test.cpp DEPS rs_ptyharness rs_session PkgConfig::LIBPQ)
  add_dependencies(cause_program_test rentsched rentsched-report rentsched-pg)
endif()
