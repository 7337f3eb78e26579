kv_add_test(module_services_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_services_test.cpp
  DEPS foundation runtime)
add_dependencies(module_services_test ZIVuredov)
