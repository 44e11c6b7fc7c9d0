add_executable(rentsched-keys ${CMAKE_CURRENT_LIST_DIR}/rentsched_keys.cpp)
target_link_libraries(rentsched-keys PRIVATE rs_pc rs_version)
target_compile_options(rentsched-keys PRIVATE ${RS_WARNINGS})
