kv_add_test(portal_instance_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/portal_instance_test.cpp
  DEPS startup)
add_dependencies(portal_instance_test KVPortalnew)
