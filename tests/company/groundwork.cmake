# Tests of the account service, the plug-in client, the shared helpers and settings files.
kv_add_test(company_account_service_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_service_test.cpp DEPS company)
kv_add_test(company_env_plugin_client_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/env_plugin_client_test.cpp DEPS company)
kv_add_test(company_helpers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers_test.cpp DEPS company)
kv_add_test(company_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp DEPS company)
