# The window exports of the built modules library run through the dispatcher.
kv_add_test(export_forms_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_forms_test.cpp)
add_dependencies(export_forms_test KVModules)
target_compile_definitions(export_forms_test PRIVATE
  KV_MODULES_SOURCE_DIR="${CMAKE_SOURCE_DIR}/apps/modules")
