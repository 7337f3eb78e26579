# Tests of the communication files, the proxy settings, the channels of the parameter centre,
# the upgrade checks and the service addresses. They use local HTTP(S) servers and a local proxy
# on 127.0.0.1 and the modules library loaded with dlopen.
kv_add_test(settings_network_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/communi_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/proxy_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/param_channels_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/upgrade_check_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/service_urls_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/network_windows_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/invoice_notice_test.cpp
  DEPS settings)
