# The pseudo-terminal harness for program tests. Executables are found in
# the build's apps/ folder (rstest::Program); a test that runs one should
# add_dependencies() on it so that building the test builds the program.
if(RENTSCHED_FUZZ)
  return()
endif()

rs_library(rs_ptyharness ${CMAKE_CURRENT_LIST_DIR}/harness/pty_session.cpp
           DEPS PkgConfig::VTERM util)
target_compile_definitions(rs_ptyharness PRIVATE RS_PROGRAM_DIR="${PROJECT_BINARY_DIR}/apps")

rs_test(pty_harness_test ${CMAKE_CURRENT_LIST_DIR}/harness/pty_session_test.cpp DEPS rs_ptyharness)
