kv_add_test(secrets_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/secrets_test.cpp)
