rs_test(pcl_test ${CMAKE_CURRENT_LIST_DIR}/pcl_reader_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resident_fonts_test.cpp
        DEPS rs_pcl PkgConfig::FREETYPE)
if(TARGET pcl_test)
  target_compile_definitions(pcl_test PRIVATE RS_LIBERATION_FONT_DIR="${RENTSCHED_LIBERATION_FONT_DIR}")
endif()
