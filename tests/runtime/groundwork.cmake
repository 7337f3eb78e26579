# Tests of the portal database's tables and the host services of the login and company code.
kv_add_test(runtime_portal_schema_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/portal_schema_test.cpp)
kv_add_test(runtime_host_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_test.cpp)
