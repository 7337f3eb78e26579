kv_add_test(kvsharememory_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kvsharememory_test.cpp DEPS startup)
