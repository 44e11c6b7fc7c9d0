add_executable(rentsched-report ${CMAKE_CURRENT_LIST_DIR}/rentsched_report.cpp ${CMAKE_CURRENT_LIST_DIR}/report_commands.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/report_check.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/report_copy.cpp ${CMAKE_CURRENT_LIST_DIR}/report_comps.cpp)
target_link_libraries(rentsched-report PRIVATE rs_desk rs_session rs_review rs_comps rs_store rs_recmgr rs_pc rs_version)
target_compile_options(rentsched-report PRIVATE ${RS_WARNINGS})
