# rentsched-form: the prepared form file RntHP from the form's table.
add_executable(rentsched-form ${CMAKE_CURRENT_LIST_DIR}/rentsched_form.cpp)
target_link_libraries(rentsched-form PRIVATE rs_print rs_version)
target_compile_options(rentsched-form PRIVATE ${RS_WARNINGS})
