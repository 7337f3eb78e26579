kv_add_test(datamgr_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp DEPS datamgr)
