# Tests of the database connection window: its tree, the fields by database type, the pending
# edits and their saving into the connection bags; the window is grabbed for a look.
kv_add_test(settings_netpages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_config_test.cpp
  DEPS settings)
