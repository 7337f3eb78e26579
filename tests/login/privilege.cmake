# Roles, permits, filters, the operator store and the login check, on a real keyed portal
# database and the account library loaded with dlopen.
add_library(login_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/LoginTestSupport.cpp)
kv_apply_common(login_test_support)
target_link_libraries(login_test_support PUBLIC kvtest_support login)
kv_add_test(login_privilege_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/privilege_model_test.cpp DEPS login_test_support)
kv_add_test(login_privilege_filter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/privilege_filter_test.cpp DEPS login_test_support)
kv_add_test(login_operator_store_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/operator_store_test.cpp DEPS login_test_support)
kv_add_test(login_check_login_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/check_login_test.cpp DEPS login_test_support)
