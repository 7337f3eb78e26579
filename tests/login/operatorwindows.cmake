# The operator windows and exports, offscreen against the account library and a keyed portal
# database; the operator exports through the built modules library loaded with dlopen.
kv_add_test(operatorwin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/operatorwin_test.cpp DEPS login_test_support)
kv_add_test(privassign_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/privassign_test.cpp DEPS login_test_support)
