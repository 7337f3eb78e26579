# The login exports of the built modules library (dlopen) with a scripted login window.
kv_add_test(login_exports_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/login_exports_test.cpp DEPS login_test_support container)
add_dependencies(login_exports_test KVModules)
kv_add_test(login_subapp_registry_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/subapp_registry_test.cpp DEPS login_test_support)
kv_add_test(login_unused_func_report_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unused_func_report_test.cpp DEPS login_test_support)
kv_add_test(login_posts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/posts_test.cpp DEPS login_test_support)
kv_add_test(login_permits_splash_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/permits_splash_test.cpp DEPS login_test_support)
