# The key decoder over arbitrary input bytes, read in arbitrary pieces.
rs_fuzz(fuzz_key_decoder ${CMAKE_CURRENT_LIST_DIR}/fuzz_key_decoder.cpp DEPS rs_host)
