kv_add_test(runtime_services_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_services_test.cpp)
kv_add_test(database_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/database_test.cpp)
target_link_libraries(database_test PRIVATE PkgConfig::SQLCIPHER)
kv_add_test(functions_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/functions_test.cpp)
