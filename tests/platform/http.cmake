kv_add_test(http_client_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cpp
  DEPS Qt6::Network)
