# The company change asked for with 1319 through the main window's commands, with the built
# modules library as the business component.
kv_add_test(company_switch_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/company_switch_test.cpp
  DEPS portal)
add_dependencies(company_switch_test KVModules)
