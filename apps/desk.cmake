add_executable(rentsched-desk ${CMAKE_CURRENT_LIST_DIR}/rentsched_desk.cpp)
target_link_libraries(rentsched-desk PRIVATE rs_desk rs_version)
target_compile_options(rentsched-desk PRIVATE ${RS_WARNINGS})
# The desk starts these; building it builds them.
add_dependencies(rentsched-desk rentsched rentsched-form)
