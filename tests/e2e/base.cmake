kv_add_test(deliverables_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/deliverables_test.cpp)
target_link_libraries(deliverables_test PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(deliverables_test KVModules KVPortalnew KVDataMgrTools)
# The export check compares the built library with the exports its sources declare.
target_compile_definitions(deliverables_test PRIVATE
  KV_MODULES_SOURCE_DIR="${CMAKE_SOURCE_DIR}/apps/modules")
