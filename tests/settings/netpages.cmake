# Tests of the network settings page and the database connection window: the business slots
# and their saving, the fields by database type and the pending edits, the connection file
# they are read from and saved into; both windows are grabbed.
kv_add_test(settings_netpages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/db_connection_file_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/net_config_inner_test.cpp
  DEPS settings)
