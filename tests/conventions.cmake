# Every program answers --help (with its exit codes) and --version from the
# one project version.
if(RENTSCHED_FUZZ)
  return()
endif()
set(rs_programs "")
foreach(program rentsched rentsched-desk rentsched-init rentsched-report rentsched-keys rentsched-form rentsched-pdf)
  if(TARGET ${program})
    list(APPEND rs_programs ${program})
  endif()
endforeach()
list(JOIN rs_programs " " rs_program_words)
rs_test(conventions_test ${CMAKE_CURRENT_LIST_DIR}/conventions_test.cpp DEPS rs_ptyharness)
target_compile_definitions(conventions_test PRIVATE RS_PROJECT_VERSION="${PROJECT_VERSION}"
                                                    RS_PROGRAMS="${rs_program_words}"
                                                    RS_MAN_DIR="${PROJECT_SOURCE_DIR}/man")
add_dependencies(conventions_test ${rs_programs})
