# The window exports of the built modules library run through the dispatcher.
kv_add_test(export_forms_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_forms_test.cpp)
add_dependencies(export_forms_test KVModules)
