kv_add_test(nettime_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/nettime_test.cpp DEPS startup)
