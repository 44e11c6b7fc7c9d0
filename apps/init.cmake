add_executable(rentsched-init ${CMAKE_CURRENT_LIST_DIR}/rentsched_init.cpp)
target_link_libraries(rentsched-init PRIVATE rs_session rs_store rs_version)
target_compile_options(rentsched-init PRIVATE ${RS_WARNINGS})
