# The editor under hostile conditions: signals of every kind, odd files in
# the places of its own files, talkative printer commands.
if(RENTSCHED_FUZZ OR NOT TARGET rentsched)
  return()
endif()
rs_test(signals_program_test ${CMAKE_CURRENT_LIST_DIR}/signals_program_test.cpp DEPS rs_ptyharness rs_session)
add_dependencies(signals_program_test rentsched)
rs_test(odd_files_program_test ${CMAKE_CURRENT_LIST_DIR}/odd_files_program_test.cpp DEPS rs_ptyharness rs_session)
add_dependencies(odd_files_program_test rentsched)
