kv_add_test(http_reachability_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_reachability_test.cpp
  DEPS foundation runtime)
