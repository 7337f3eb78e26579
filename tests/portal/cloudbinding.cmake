# The cloud-backup switch bound from the built modules library.
kv_add_test(cloud_enable_binding_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cloud_enable_binding_test.cpp DEPS startup)
add_dependencies(cloud_enable_binding_test KVModules)
