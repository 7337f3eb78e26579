kv_add_test(message_center_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_center_test.cpp)
