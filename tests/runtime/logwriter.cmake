kv_add_test(log_writer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_writer_test.cpp)
