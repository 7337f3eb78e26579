# Online login: request routine, factory, hashes and the providers against local servers.
kv_add_test(login_online_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/online_login_test.cpp DEPS login)
kv_add_test(login_hash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/login_hash_test.cpp DEPS login)
kv_add_test(login_online_providers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/online_providers_test.cpp DEPS login)
kv_add_test(login_ca_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ca_login_test.cpp DEPS login)
