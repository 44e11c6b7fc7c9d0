# The PCL reader over arbitrary printer bytes, read in arbitrary pieces.
rs_fuzz(fuzz_pcl_reader ${CMAKE_CURRENT_LIST_DIR}/fuzz_pcl_reader.cpp DEPS rs_pcl)
