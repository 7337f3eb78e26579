# The login window (local, online, real-name and CA logins, skin) and the own-password window,
# offscreen against the account library and scripted online providers.
kv_add_test(login_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/login_window_test.cpp DEPS login_test_support)
kv_add_test(login_window_online_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/login_window_online_test.cpp DEPS login_test_support)
kv_add_test(login_modify_pwd_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/operator_modify_pwd_test.cpp DEPS login_test_support)
add_dependencies(login_window_test KVModules)
