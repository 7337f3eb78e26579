kv_add_test(services_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/services_test.cpp)
