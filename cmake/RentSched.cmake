# Shared build rules: warnings, sanitizers, and helpers for libraries,
# tests and fuzz targets so that every folder declares itself the same way.

set(RS_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor
    -Woverloaded-virtual -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12's flow-based string and bounds warnings misfire on fixed-size
  # text slots once inlining is on; the sanitizer build checks those bounds.
  list(APPEND RS_WARNINGS -Wno-stringop-truncation -Wno-stringop-overflow
       -Wno-array-bounds -Wno-restrict -Wno-stringop-overread)
endif()
if(RENTSCHED_WERROR)
  list(APPEND RS_WARNINGS -Werror)
endif()

if(RENTSCHED_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(RENTSCHED_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address -g)
  add_link_options(-fsanitize=address)
endif()

# The programs carry the C++ run-time library inside them: loading and
# relocating libstdc++.so was most of what a start-up cost. The sanitizer
# and fuzz builds keep the shared one, as their run-times expect.
option(RENTSCHED_STATIC_CXX_RUNTIME "Link the C++ run-time library into the executables" ON)
if(RENTSCHED_STATIC_CXX_RUNTIME AND NOT RENTSCHED_SANITIZE AND NOT RENTSCHED_FUZZ
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-static-libstdc++;-static-libgcc>")
endif()

# rs_library(NAME src... [DEPS lib...])
function(rs_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_library(${name} STATIC ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${RS_WARNINGS})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# rs_layer(NAME DEPS lib...): the library of one layer folder, made of every
# .cpp in it, and the folder's tests.
function(rs_layer name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    rs_library(${name} ${sources} DEPS ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  if(RENTSCHED_TESTS)
    add_subdirectory(tests)
  endif()
endfunction()

# rs_test(NAME src... [DEPS lib...]): one GoogleTest executable, discovered by CTest.
function(rs_test name)
  if(RENTSCHED_FUZZ OR NOT RENTSCHED_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${RS_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE RS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             RS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# rs_fuzz(NAME src... [DEPS lib...]): a libFuzzer target with a committed seed corpus
# in fuzz/corpus/NAME.
function(rs_fuzz name)
  if(NOT RENTSCHED_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
endfunction()
