rs_test(grid_tests
  grid_arithmetic_test.cpp
  grid_figures_test.cpp
  grid_ratings_test.cpp
  grid_screen_test.cpp
  grid_sample_test.cpp
  library_fill_test.cpp
  DEPS rs_grid rs_recmgr)
