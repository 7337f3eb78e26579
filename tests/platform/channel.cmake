kv_add_test(unix_channel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/unix_channel_test.cpp)
