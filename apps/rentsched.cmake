add_executable(rentsched ${CMAKE_CURRENT_LIST_DIR}/rentsched.cpp)
target_link_libraries(rentsched PRIVATE rs_session rs_version)
target_compile_options(rentsched PRIVATE ${RS_WARNINGS})
