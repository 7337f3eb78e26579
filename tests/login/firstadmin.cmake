# The first administrator of a fresh installation.
kv_add_test(login_first_administrator_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/first_administrator_test.cpp DEPS login_test_support)
