# One place for the version: the CMake project version, configured into a
# header that only version.cpp reads, so a new version rebuilds one file.
# Every program links rs_version for its --version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_number.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/version_number.h @ONLY)
add_library(rs_version STATIC ${CMAKE_CURRENT_LIST_DIR}/version.cpp)
target_include_directories(rs_version PUBLIC ${PROJECT_SOURCE_DIR}
                           PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_compile_options(rs_version PRIVATE ${RS_WARNINGS})
