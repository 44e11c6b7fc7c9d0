# Program tests of the report desk: the desk itself in a pseudo-terminal,
# the editor and the report tool it works with, and the PostgreSQL test server.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched-desk)
  return()
endif()
rs_test(desk_program_test ${CMAKE_CURRENT_LIST_DIR}/desk_program_test.cpp DEPS rs_ptyharness rs_session PkgConfig::LIBPQ)
add_dependencies(desk_program_test rentsched-desk rentsched rentsched-report rentsched-form rentsched-pdf)
