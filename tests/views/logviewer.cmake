# The log viewer: filters, day bounds, deleting under a permit, exports.
kv_add_test(logviewer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/logviewer_test.cpp DEPS views)
target_compile_definitions(logviewer_test PRIVATE
  KV_VIEWS_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
